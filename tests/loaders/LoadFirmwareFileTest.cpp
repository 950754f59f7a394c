// Whole-file loading: the choice by extension, the checksum line, reading the
// text in its encodings and line endings, and files that cannot be read.
#include "Crc16X25.h"
#include "FirmwareFileLoader.h"
#include "RecordText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace kx4 {
namespace {

using test::IntelHexData;
using test::IntelHexExtendedLinear;
using test::Ramp;
using test::SRecord;

// Size of the image window after the fixture selects its device; whole-image comparisons below use
// vectors of this length.
constexpr std::size_t kWindowSize = 0x40000;
// The logged checksum covers only the first 0x3C000 bytes of the 0x40000-byte window, so the last
// 0x4000 bytes never change it; StartingChecksumLine uses the same length.
constexpr std::size_t kCrcBytes = 0x3C000;

const QString kEmptyMotChecksumLine = QStringLiteral("CRC: 399F");    // all 0xFF
const QString kZeroFilledChecksumLine = QStringLiteral("CRC: 0F48");  // all 0x00

// The line the loader logs after records were parsed, with the count of bytes written; tests
// compare log entries against it.
QString LoadedLine(int total)
{
    return QStringLiteral("プログラムデータ読み込み終了[%1Bytes]").arg(total);
}

// Holds an S0 header, one S3 record with bytes 0 to 15 at 0xFFFC0000 (window offset 0), and an S7
// end record, each ended by CRLF.
QByteArray SRecordFile()
{
    return (QStringList{SRecord(0, 0, "KX4"), SRecord(3, 0xFFFC0000, Ramp(16)), SRecord(7, 0xFFFC0000, {})}.join(
                QStringLiteral("\r\n")) +
            QStringLiteral("\r\n"))
        .toLatin1();
}

// The type 04 record sets the upper address word to 0xFFFC, so the data record at 0x0000 lands at
// 0xFFFC0000, which is window offset 0; the end record follows.
QByteArray IntelHexFile()
{
    return (QStringList{IntelHexExtendedLinear(0xFFFC), IntelHexData(0x0000, Ramp(16)), QStringLiteral(":00000001FF")}
                .join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n"))
        .toLatin1();
}

// Each test starts from an image filled with a known pattern, so the tests can tell untouched,
// erased and zero-filled bytes apart.
class LoadFirmwareFileTest : public ::testing::Test {
protected:
    LoadFirmwareFileTest()
    {
        // Selecting the device fixes Size(), which the filling loop below reads, so this call must
        // come first.
        image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
        image.ClearImage();
        for (std::size_t i = 0; i < image.Size(); ++i) {
            // Byte i is i*13+5 truncated to 8 bits: offset 0 holds 5, offset 1 holds 18, and
            // offset 20 holds 265-256 = 9.
            starting.push_back(static_cast<std::uint8_t>(i * 13 + 5));
        }
        image.WriteAt(0, starting);
    }

    // EXPECT rather than ASSERT lets a failed open carry on to the load. The QFile closes when it
    // leaves scope at return, so the bytes are on disk before the caller loads the path.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Copied into a vector so EXPECT_EQ can compare whole images against expected vectors.
    std::vector<std::uint8_t> Image() const { return {image.Bytes().begin(), image.Bytes().end()}; }

    QString StartingChecksumLine() const
    {
        const std::uint16_t crc = Crc16X25::Compute(std::span(starting).first(kCrcBytes));
        // Formats the value as the loader does: four hex digits, zero-padded and upper-cased.
        return QStringLiteral("CRC: %1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
    }

    QTemporaryDir dir;
    FirmwareImage image;
    std::vector<std::uint8_t> starting;
    QStringList log;
    QStringList messages;
    // Declared after image, log and messages because it binds to them when it is constructed. The
    // first callback gathers log lines and the second gathers message texts, such as the
    // out-of-range notice.
    FirmwareFileLoader loader{image, [this](const QString& line) { log.append(line); },
                              [this](const QString& text) { messages.append(text); }};
};

// In these cases the extension is taken after the last dot of the whole path, with no trimming,
// and must equal HEX or MOT exactly: "dir.hex/fw" yields "HEX/FW", "fw.hex " keeps its space, and
// ".hex" still counts.
TEST(FirmwareFileKindTest, ExtensionFromLastDotAsciiUpperCased)
{
    const struct {
        const char* path;
        FirmwareFileKind kind;
    } cases[] = {
        {"fw.HEX", FirmwareFileKind::IntelHex},
        {"fw.hex", FirmwareFileKind::IntelHex},
        {"/tmp/a.b/fw.HeX", FirmwareFileKind::IntelHex},
        {"fw.mot.hex", FirmwareFileKind::IntelHex},
        {".hex", FirmwareFileKind::IntelHex},
        {"fw.MOT", FirmwareFileKind::SRecord},
        {"fw.Mot", FirmwareFileKind::SRecord},
        {"fw.s19", FirmwareFileKind::Unknown},
        {"fw.srec", FirmwareFileKind::Unknown},
        {"fw.hex.bak", FirmwareFileKind::Unknown},
        {"fw.hex ", FirmwareFileKind::Unknown},
        {"fw", FirmwareFileKind::Unknown},
        {"dir.hex/fw", FirmwareFileKind::Unknown},
        {"", FirmwareFileKind::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirmwareFileKindOf(QString::fromUtf8(c.path)), c.kind) << c.path;
    }
}

TEST(FirmwareFileKindTest, OnlyAsciiLettersAreUpperCased)
{
    // U+0131 (dotless i) and the full-width letters must not fold into ASCII.
    EXPECT_EQ(FirmwareFileKindOf(QStringLiteral("fw.ｈｅｘ")), FirmwareFileKind::Unknown);
    EXPECT_EQ(FirmwareFileKindOf(QStringLiteral("fw.m\u0131t")), FirmwareFileKind::Unknown);
}

// An unsupported extension returns 0 without marking the file unreadable. It logs nothing and
// keeps both the image bytes and the loaded flag.
TEST_F(LoadFirmwareFileTest, OtherExtensionIsRefusedSilently)
{
    // Set beforehand so the test can show that the refusal leaves the flag as it was.
    image.SetImageLoaded(true);
    const QString path = WriteFile(QStringLiteral("fw.s19"), SRecordFile());

    const FirmwareLoadResult loaded = loader.LoadFirmwareFile(path);

    EXPECT_EQ(loaded.result, 0);
    EXPECT_FALSE(loaded.unreadable);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(Image(), starting);
    EXPECT_TRUE(image.ImageLoaded());
}

// Even with no records, the S-record path erases the window to 0xFF and marks the image loaded.
// Only the checksum line is logged; there is no byte-count line.
TEST_F(LoadFirmwareFileTest, EmptyMotErasesImageAndSucceeds)
{
    const FirmwareLoadResult loaded = loader.LoadFirmwareFile(WriteFile(QStringLiteral("fw.MOT"), {}));

    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(Image(), std::vector<std::uint8_t>(kWindowSize, 0xFF));
    EXPECT_TRUE(image.ImageLoaded());
    EXPECT_EQ(log, QStringList{kEmptyMotChecksumLine});
}

// The Intel HEX path does not erase first, so an empty file keeps the starting pattern and the
// loader logs the checksum of that pattern.
TEST_F(LoadFirmwareFileTest, EmptyHexLeavesImageAndSucceeds)
{
    const FirmwareLoadResult loaded = loader.LoadFirmwareFile(WriteFile(QStringLiteral("fw.HEX"), {}));

    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(Image(), starting);
    EXPECT_TRUE(image.ImageLoaded());
    EXPECT_EQ(log, QStringList{StartingChecksumLine()});
}

TEST_F(LoadFirmwareFileTest, LowerCaseHexAndMixedCaseMotLoadByTheirFormat)
{
    const FirmwareLoadResult hex = loader.LoadFirmwareFile(WriteFile(QStringLiteral("fw.hex"), IntelHexFile()));
    EXPECT_EQ(hex.result, 1);
    std::vector<std::uint8_t> expected = starting;  // Intel HEX layers over the image
    std::copy_n(Ramp(16).begin(), 16, expected.begin());
    EXPECT_EQ(Image(), expected);

    const FirmwareLoadResult mot = loader.LoadFirmwareFile(WriteFile(QStringLiteral("fw.Mot"), SRecordFile()));
    EXPECT_EQ(mot.result, 1);
    expected.assign(kWindowSize, 0xFF);  // S-records start from an erased image
    std::copy_n(Ramp(16).begin(), 16, expected.begin());
    EXPECT_EQ(Image(), expected);

    const QString loadedCrc = QStringLiteral("CRC: %1").arg(image.ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper();
    // Each successful load logs a byte-count line and then a checksum line; mid(2) skips the HEX
    // load's pair and checks the pair from the .Mot load.
    EXPECT_EQ(log.mid(2), (QStringList{LoadedLine(16), loadedCrc}));
}

// The second file has LF endings and no end record. Its data at 0x0010 sits beside the first
// file's bytes 0 to 15 without erasing them.
TEST_F(LoadFirmwareFileTest, HexFilesLayerOverEachOther)
{
    const QByteArray second =
        (IntelHexExtendedLinear(0xFFFC) + u'\n' + IntelHexData(0x0010, Ramp(16, 0x80))).toLatin1();
    ASSERT_EQ(loader.LoadFirmwareFile(WriteFile(QStringLiteral("a.hex"), IntelHexFile())).result, 1);
    ASSERT_EQ(loader.LoadFirmwareFile(WriteFile(QStringLiteral("b.hex"), second)).result, 1);

    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(image.ByteAt(i), i);
        EXPECT_EQ(image.ByteAt(0x10 + i), 0x80 + i);
    }
    // Neither file wrote offset 0x20, so it still holds the starting pattern.
    EXPECT_EQ(image.ByteAt(0x20), starting[0x20]);
}

// In each case the image is cleared (to 0x00 for HEX, 0xFF for S-records), the loaded flag drops,
// and the checksum line of the cleared image is still logged. Only out-of-range data adds a
// message; a bad checksum does not. range.hex has no type 04, so its data sits at address 0, and
// range.mot sits at 0x1000.
TEST_F(LoadFirmwareFileTest, FailedLoadsStillLogTheClearedImageChecksum)
{
    const struct {
        const char* name;
        QByteArray content;
        QString checksumLine;
        bool message;
    } cases[] = {
        {"range.hex", IntelHexData(0x0000, Ramp(4)).toLatin1(), kZeroFilledChecksumLine, true},
        {"range.mot", SRecord(3, 0x1000, Ramp(4)).toLatin1(), kEmptyMotChecksumLine, true},
        {"sum.hex", test::WithBadChecksum(IntelHexExtendedLinear(0xFFFC)).toLatin1(), kZeroFilledChecksumLine, false},
        {"sum.mot", test::WithBadChecksum(SRecord(3, 0xFFFC0000, Ramp(4))).toLatin1(), kEmptyMotChecksumLine, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared across the cases, so each case starts with empty lists and the
        // loaded flag set.
        log.clear();
        messages.clear();
        image.SetImageLoaded(true);

        const FirmwareLoadResult loaded = loader.LoadFirmwareFile(WriteFile(QString::fromLatin1(c.name), c.content));

        EXPECT_EQ(loaded.result, 0);
        EXPECT_FALSE(loaded.unreadable);
        EXPECT_FALSE(image.ImageLoaded());
        EXPECT_EQ(log, QStringList{c.checksumLine});
        EXPECT_EQ(messages.size(), c.message ? 1 : 0);
    }
}

// Missing paths, and a directory named like a .mot file, pass the extension check and then fail to
// read. The result is marked unreadable, its reason names the file, and the image, flag, log and
// messages stay as they were.
TEST_F(LoadFirmwareFileTest, UnreadableFileFailsWithReasonAndTouchesNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mot")));
    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.hex")),
        dir.filePath(QStringLiteral("missing.MOT")),
        dir.filePath(QStringLiteral("folder.mot")),
    };
    // Runs with both flag values to show that a failed read neither sets nor clears the flag.
    for (bool loadedBefore : {false, true}) {
        for (const QString& path : cases) {
            SCOPED_TRACE(path.toStdString());
            image.SetImageLoaded(loadedBefore);

            const FirmwareLoadResult loaded = loader.LoadFirmwareFile(path);

            EXPECT_EQ(loaded.result, 0);
            EXPECT_TRUE(loaded.unreadable);
            EXPECT_TRUE(loaded.failureReason.contains(QFileInfo(path).fileName()))
                << loaded.failureReason.toStdString();
            EXPECT_EQ(Image(), starting);
            EXPECT_EQ(image.ImageLoaded(), loadedBefore);
            EXPECT_TRUE(log.isEmpty());
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

TEST_F(LoadFirmwareFileTest, NonRegularAndOversizedFilesAreRefusedBeforeReading)
{
    // Opening a FIFO blocks until a writer comes; a device never ends; 64 MiB is
    // far beyond any firmware file.
    const QString fifo = dir.filePath(QStringLiteral("fifo.hex"));
    // mkfifo is POSIX; mode 0600 gives the owner read and write only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.mot"));
    // A symlink with an S-record name that points at a device; it is refused as not regular, just
    // like the FIFO.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    QFile big(dir.filePath(QStringLiteral("big.hex")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the loader's size limit.
    ASSERT_TRUE(big.resize(kMaxTextFileBytes + 1));  // sparse
    big.close();
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "Not a regular file"}, {zero, "Not a regular file"}, {big.fileName(), "File larger than 64 MiB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const FirmwareLoadResult loaded = loader.LoadFirmwareFile(c.path);
        EXPECT_EQ(loaded.result, 0);
        EXPECT_TRUE(loaded.unreadable);
        EXPECT_TRUE(loaded.failureReason.endsWith(QString::fromLatin1(c.reason))) << loaded.failureReason.toStdString();
        EXPECT_EQ(Image(), starting);
        EXPECT_TRUE(log.isEmpty());
    }
}

// Writes each UTF-16 code unit as two bytes in the chosen order, with no byte-order mark; callers
// prepend the mark. 'S' (0x0053) becomes 00 53 big-endian and 53 00 little-endian.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

// The same records, written the ways a PC editor or tool may save them.
TEST_F(LoadFirmwareFileTest, EncodingsAndLineEndingsLoadTheSameImage)
{
    // The S2 record carries only 24 address bits and takes its top byte 0xFF from the earlier S3
    // records, landing at 0xFFFC0020. With Ramp(16, 16) and Ramp(16, 32), the three data records
    // form one run of bytes 0 to 47 starting at offset 0.
    const QStringList records{SRecord(0, 0, "KX4"), SRecord(3, 0xFFFC0000, Ramp(16)),
                              SRecord(3, 0xFFFC0010, Ramp(16, 16)), SRecord(2, 0xFC0020, Ramp(16, 32)),
                              SRecord(7, 0xFFFC0000, {})};
    const QString crlf = records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QString withJapanese = QStringLiteral("ファームウェア\r\n") + crlf;
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"lf", records.join(u'\n').toLatin1()},
        {"crlf", crlf.toLatin1()},
        {"cr_only", (records.join(u'\r') + u'\r').toLatin1()},
        {"mixed_no_final_ending", (records[0] + u'\r' + records[1] + u'\n' + records[2] + QStringLiteral("\r\n") +
                                   records[3] + u'\n' + records[4])
                                      .toLatin1()},
        {"blank_lines_between", records.join(QStringLiteral("\n\r\n\r")).toLatin1()},
        {"latin1_comment", QByteArray("\xE9\xE8 comment\r\n") + crlf.toLatin1()},
        {"utf8_bom", QByteArray("\xEF\xBB\xBF") + crlf.toUtf8()},
        {"utf8_bom_japanese", QByteArray("\xEF\xBB\xBF") + withJapanese.toUtf8()},
        {"utf16le_bom", QByteArray("\xFF\xFE") + Utf16(withJapanese, false)},
        {"utf16be_bom", QByteArray("\xFE\xFF") + Utf16(withJapanese, true)},
    };
    std::vector<std::uint8_t> expected(kWindowSize, 0xFF);
    const QByteArray data = Ramp(48);
    std::copy(data.begin(), data.end(), expected.begin());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Restores the starting pattern so every case shows that the S-record load erased the
        // window before writing.
        image.WriteAt(0, starting);

        const FirmwareLoadResult loaded =
            loader.LoadFirmwareFile(WriteFile(QString::fromLatin1(c.name) + QStringLiteral(".mot"), c.content));

        EXPECT_EQ(loaded.result, 1);
        EXPECT_EQ(Image(), expected);
        // value(0) returns an empty string when the log is empty, so a missing line fails the
        // comparison instead of indexing out of range.
        EXPECT_EQ(log.value(0), LoadedLine(48));
    }
}

TEST_F(LoadFirmwareFileTest, Utf16HexFileLoads)
{
    // IntelHexFile holds only ASCII, so reading it back as Latin-1 gives the same text to
    // re-encode.
    const QString text = QString::fromLatin1(IntelHexFile());
    for (bool bigEndian : {false, true}) {
        image.WriteAt(0, starting);
        const QByteArray content =
            (bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE")) + Utf16(text, bigEndian);

        EXPECT_EQ(loader.LoadFirmwareFile(WriteFile(QStringLiteral("u16.hex"), content)).result, 1);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(image.ByteAt(i), i) << bigEndian;
        }
    }
}

}  // namespace
}  // namespace kx4
