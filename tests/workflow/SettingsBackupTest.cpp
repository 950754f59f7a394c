// The settings backup file: what it holds, that only an undamaged backup is read
// back, and that a backup is never written over another one.
#include "SettingsBackup.h"
#include "TamperedBackups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kx4 {
namespace {

// The two blocks are easy to predict: factory byte i is i and all-block byte i is 0xFF - i, so
// byte 0 is 00 and FF and byte 1 is 01 and FE. The saved time carries a +9 hour offset, so the
// written time shows a non-UTC offset.
SettingsBackup Sample()
{
    SettingsBackup backup;
    backup.serverAddress = QStringLiteral("192.0.2.1");
    backup.serverPort = 10777;
    backup.romVersion = "N468-2.00";
    backup.saved = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::OffsetFromUTC, 9 * 3600);
    for (int i = 0; i < SettingsBackup::kBlockBytes; ++i) {
        backup.factoryBlock[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        backup.allBlock[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xFF - i);
    }
    return backup;
}

// Rebuilds the expected text of one block line as 62 upper-case four-digit hex words. Word i is
// made of bytes first+step*2i and first+step*(2i+1), each masked to 0..255. Words(0xFF, -1) starts
// "FFFE FDFC" and ends with "8584", from 0xFF-122 and 0xFF-123.
QString Words(int first, int step)
{
    QStringList words;
    for (int i = 0; i < 62; ++i) {
        const int high = (first + step * 2 * i) & 0xFF;
        const int low = (first + step * (2 * i + 1)) & 0xFF;
        words.append(
            QStringLiteral("%1%2").arg(high, 2, 16, QLatin1Char('0')).arg(low, 2, 16, QLatin1Char('0')).toUpper());
    }
    return words.join(' ');
}

TEST(SettingsBackupFile, HoldsWhereWhenAndWhatWasRead)
{
    const QByteArray text = FormatSettingsBackup(Sample());
    const QStringList lines = QString::fromUtf8(text).split('\n');
    // There are nine pieces because the text ends with a newline: the last piece of the split is
    // the empty string checked below.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "KX4 R/W EEPROM settings backup");
    EXPECT_EQ(lines[1], "format: 1");
    EXPECT_EQ(lines[2], "device-server: 192.0.2.1:10777");
    EXPECT_EQ(lines[3], "rom-version: N468-2.00");
    EXPECT_EQ(lines[4], "saved: 2025-01-02T03:04:05.678+09:00");
    EXPECT_EQ(lines[5], "block-FE: " + Words(0x00, 1));
    EXPECT_EQ(lines[6], "block-FF: " + Words(0xFF, -1));
    // Only the prefix is checked here; the parse tests show whether the checksum matches.
    EXPECT_TRUE(lines[7].startsWith("crc: "));
    EXPECT_EQ(lines[8], "");
}

TEST(SettingsBackupFile, ReadsBackWhatWasWritten)
{
    const SettingsBackup sample = Sample();
    const BackupFileResult read = ParseSettingsBackup(FormatSettingsBackup(sample));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.backup.serverAddress, sample.serverAddress);
    EXPECT_EQ(read.backup.serverPort, sample.serverPort);
    EXPECT_EQ(read.backup.romVersion, sample.romVersion);
    EXPECT_EQ(read.backup.saved, sample.saved);
    EXPECT_EQ(read.backup.factoryBlock, sample.factoryBlock);
    EXPECT_EQ(read.backup.allBlock, sample.allBlock);
}

TEST(SettingsBackupFile, OnlyACompleteUndamagedBackupIsRead)
{
    const QByteArray good = FormatSettingsBackup(Sample());
    QByteArray oneWordChanged = good;
    // Changes only the first word of block FF and keeps the line the same length, so only the
    // checksum can tell.
    oneWordChanged.replace("block-FF: FFFE", "block-FF: FFFF");
    QByteArray lastWordMissing = good;
    // " 8584\n" is block FF's last word (see Words), so dropping it leaves 61 words on that line.
    lastWordMissing.replace(" 8584\n", "\n");
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"another file", "S00600004844521B\n"},
        {"a newer format", QByteArray(good).replace("format: 1", "format: 2")},
        {"a word changed", oneWordChanged},
        {"a word missing", lastWordMissing},
        {"no checksum", good.left(good.indexOf("crc:"))},
        {"a block missing", QByteArray(good).replace("block-FE", "block-FD")},
        {"not hexadecimal", QByteArray(good).replace("block-FE: 0001", "block-FE: 00G1")},
    };
    // Guards the case above: without this word the replace would change nothing, and the "a word
    // missing" case would hand an intact file to the parser.
    ASSERT_TRUE(good.contains(" 8584\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackupFileResult read = ParseSettingsBackup(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.error.isEmpty());
    }
}

TEST(SettingsBackupFile, OnlyExactlyWhatTheToolWritesIsRead)
{
    // The untampered sample must parse first; otherwise every refusal in the loop would prove
    // nothing.
    ASSERT_TRUE(ParseSettingsBackup(FormatSettingsBackup(test::SampleBackup("127.0.0.3", 10777))).ok);
    for (const test::TamperedBackup& tampered : test::TamperedBackups("127.0.0.3", 10777)) {
        SCOPED_TRACE(tampered.name);
        const BackupFileResult read = ParseSettingsBackup(tampered.text);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.error.isEmpty());
    }
}

TEST(SettingsBackupFile, AnErasedEepromIsNoBackup)
{
    SettingsBackup erased = test::SampleBackup("127.0.0.3", 10777);
    // Only the whole-EEPROM block is filled with 0xFF. The factory block keeps its sample
    // contents, and the parser still rejects the file.
    erased.allBlock.fill(0xFF);
    EXPECT_EQ(ParseSettingsBackup(FormatSettingsBackup(erased)).error,
              QStringLiteral("EEPROMの内容が消去状態 (すべてFFFF) です"));
}

TEST(SettingsBackupFile, TheRomVersionIsWrittenPrintable)
{
    // The R/W's field is NUL-padded and may hold anything: the file stays one the reader takes.
    SettingsBackup backup = test::SampleBackup("127.0.0.3", 10777);
    // Eight bytes holding an ESC and a DEL among printable ones, then three NULs. The expected
    // read-back shows each control byte as '?' and the trailing NULs gone.
    backup.romVersion = QByteArray("N4\x1b[2J\x7F", 8) + QByteArray(3, '\0');
    const BackupFileResult read = ParseSettingsBackup(FormatSettingsBackup(backup));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.backup.romVersion, "N4?[2J?");
}

TEST(SettingsBackupFile, BelongsToTheDeviceServerItWasTakenThrough)
{
    const SettingsBackup backup = test::SampleBackup("127.0.0.3", 10777);
    EXPECT_TRUE(IsBackupOf(backup, "127.0.0.3", 10777));
    EXPECT_FALSE(IsBackupOf(backup, "127.0.0.99", 10777));
    EXPECT_FALSE(IsBackupOf(backup, "127.0.0.3", 10778));
}

// A file name with a "%3" in it stays as it is: the texts are put in at once.
TEST(SettingsBackupFile, ABackupOfAnotherDeviceServerIsRefusedByName)
{
    // The expected text is built from the path, the backup's server address and port, and the flag
    // name passed in.
    BackupFileResult read;
    read.ok = true;
    read.path = QStringLiteral("/tmp/b%3.txt");
    read.backup = test::SampleBackup(QStringLiteral("127.0.0.5"), 10778);
    EXPECT_EQ(OtherDeviceBackupText(read, QStringLiteral("--any-device")),
              QStringLiteral("/tmp/b%3.txt は別のデバイスサーバー (127.0.0.5:10778) のR/Wの設定です。"
                             "このR/Wに書き戻すときは --any-device を付けてください"));
}

TEST(SettingsBackupFile, NoHomeMeansNoDefaultFolder)
{
    // Never a folder under "/": the update refuses to start instead.
    const QByteArray home = qgetenv("HOME");
    // Both variables are saved first and put back right after the three calls, before any
    // expectation runs. A failing check then cannot leave later tests without HOME.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    const QString folder = DefaultBackupFolder();
    const QString proof = ProveWritableFolder(folder);
    const BackupFileResult written = WriteSettingsBackup(folder, test::SampleBackup("127.0.0.3", 10777));
    qputenv("HOME", home);
    // XDG_DATA_HOME is put back only when it had a value; an unset one stays unset.
    if (!dataHome.isEmpty()) {
        qputenv("XDG_DATA_HOME", dataHome);
    }
    EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
    EXPECT_EQ(proof, QStringLiteral("保存先のフォルダがありません (HOME も XDG_DATA_HOME も設定されていません)"));
    EXPECT_FALSE(written.ok);
    // Writing into the empty folder fails with the same message the probe gave.
    EXPECT_EQ(written.error, proof);
}

TEST(SettingsBackupFile, AFolderIsProvedWritableBeforeItIsNeeded)
{
    QTemporaryDir dir;
    // The nested path does not exist yet. An empty string means success, and the new folder must
    // hold no leftover probe file.
    EXPECT_EQ(ProveWritableFolder(dir.filePath("new/settings-backups")), QString()) << "created when missing";
    EXPECT_TRUE(QDir(dir.filePath("new/settings-backups")).isEmpty()) << "the probe is gone again";

    // A plain file named "file" makes any folder path through it impossible to create.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(
        ProveWritableFolder(dir.filePath("file/settings-backups")).contains(QStringLiteral("フォルダを作れません")));

    const QString readOnly = dir.filePath("read-only");
    ASSERT_TRUE(QDir(dir.path()).mkdir("read-only"));
    // 0500 leaves the folder readable and enterable by its owner but not writable.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0500), 0);
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_TRUE(ProveWritableFolder(readOnly).contains(QStringLiteral("書き込めません")));
    }
    ::chmod(QFile::encodeName(readOnly).constData(), 0700);
}

TEST(SettingsBackupFile, NamedAfterTheDeviceServerAndTheTime)
{
    EXPECT_EQ(BackupFileName(Sample()), "KX4-settings_192.0.2.1_10777_20250102-030405-678.txt");
    SettingsBackup odd = Sample();
    // The slash and the space in the address both become '-', so the name stays inside the folder.
    odd.serverAddress = QStringLiteral("../x y");
    EXPECT_EQ(BackupFileName(odd), "KX4-settings_..-x-y_10777_20250102-030405-678.txt") << "no path separator";
}

TEST(SettingsBackupFile, IsWrittenAsANewFileAndNeverOverAnother)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("nested/settings-backups");  // created when missing
    const BackupFileResult first = WriteSettingsBackup(folder, Sample());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.path, QDir(folder).filePath("KX4-settings_192.0.2.1_10777_20250102-030405-678.txt"));

    SettingsBackup later = Sample();
    // The server and time are the same as the first sample's, so the file names would collide. The
    // contents differ so the two files can be told apart.
    later.allBlock[0] = 0x42;  // the same second, other contents
    const BackupFileResult second = WriteSettingsBackup(folder, later);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.path, QDir(folder).filePath("KX4-settings_192.0.2.1_10777_20250102-030405-678_2.txt"));

    EXPECT_EQ(ReadSettingsBackup(first.path).backup.allBlock, Sample().allBlock) << "the first is untouched";
    EXPECT_EQ(ReadSettingsBackup(second.path).backup.allBlock[0], 0x42);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2) << "no temporary file left behind";
}

TEST(SettingsBackupFile, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder would have to be created inside a regular file, which fails.
    const BackupFileResult written = WriteSettingsBackup(dir.filePath("file/settings-backups"), Sample());
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.isEmpty());
}

TEST(SettingsBackupFile, ReadingRefusesWhatIsNotAFileOfBackupSize)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.txt");
    // Opening a FIFO for reading waits for a writer, so it has to be refused before it is read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(dir.filePath("big.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(1024 * 1024));
    big.close();
    // Four refusals: a FIFO, the folder itself, a 1 MiB file and a path that does not exist. Each
    // must carry the same error prefix.
    for (const QString& path : {fifo, dir.path(), big.fileName(), dir.filePath("missing.txt")}) {
        SCOPED_TRACE(path.toStdString());
        const BackupFileResult read = ReadSettingsBackup(path);
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.error.startsWith(QStringLiteral("バックアップファイルを読み込めません: ")))
            << read.error.toStdString();
    }
}

}  // namespace
}  // namespace kx4
