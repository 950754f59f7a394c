// The file a R/W's firmware is kept in: its name, never over another file, never a
// read with holes, and the checks before the R/W is touched.
#include "FirmwareCopy.h"
#include "FirmwareFileLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

// A fixed origin, with the read time at a +9 h offset from UTC. The file name uses only the local
// fields (20250102-030405-678); the S0 header below also shows the offset as +09:00.
FirmwareCopyOrigin Origin()
{
    return {.serverAddress = QStringLiteral("192.0.2.1"),
            .serverPort = 10777,
            .romVersion = QByteArray("N468-1.00"),
            .read = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::OffsetFromUTC, 9 * 3600)};
}

// Two units at the window's top: the first holds data, the second is erased.
FlashReadResult TwoUnitRead()
{
    // 512 bytes starting at 0xFFFFFE00, ending at the top of the 32-bit address space. Bytes 0 to
    // 255 count up; the rest stay 0xFF, the erased value.
    FlashReadResult read;
    read.outcome = FlashReadOutcome::Read;
    read.startAddress = 0xFFFFFE00;
    read.bytes.assign(512, 0xFF);
    for (std::size_t i = 0; i < 256; ++i) {
        read.bytes[i] = static_cast<std::uint8_t>(i);
    }
    return read;
}

TEST(FirmwareCopy, TheNameSaysWhereFromWhichVersionAndWhen)
{
    // The name joins a prefix, the server address, the port, the ROM version and the read time
    // down to milliseconds.
    EXPECT_EQ(FirmwareCopyFileName(Origin()), "KX4-firmware_192.0.2.1_10777_N468-1.00_20250102-030405-678.mot");
    FirmwareCopyOrigin odd = Origin();
    // "N4/8 \x1B" with three trailing NULs becomes "N4-8--". The slash, space and escape each turn
    // into '-', and the trailing NULs are dropped.
    odd.romVersion = QByteArray("N4/8 \x1B", 6) + QByteArray(3, '\0');  // as a R/W might answer
    EXPECT_EQ(FirmwareCopyFileName(odd), "KX4-firmware_192.0.2.1_10777_N4-8--_20250102-030405-678.mot");
    // A version of only NULs leaves nothing, so "unknown" takes its place.
    odd.romVersion = QByteArray(9, '\0');
    EXPECT_EQ(FirmwareCopyFileName(odd), "KX4-firmware_192.0.2.1_10777_unknown_20250102-030405-678.mot");
}

TEST(FirmwareCopy, AKeptCopyNeverReplacesAnotherAndLoadsAsTheRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backups"));  // made when missing
    // The folder does not exist yet. Two keeps with the same origin produce the same name, so the
    // second file gets "_2" before the extension instead of replacing the first.
    const FileWriteResult first = KeepFirmwareCopy(folder, Origin(), TwoUnitRead());
    const FileWriteResult second = KeepFirmwareCopy(folder, Origin(), TwoUnitRead());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_TRUE(first.path.endsWith("/KX4-firmware_192.0.2.1_10777_N468-1.00_20250102-030405-678.mot"));
    EXPECT_TRUE(second.path.endsWith("/KX4-firmware_192.0.2.1_10777_N468-1.00_20250102-030405-678_2.mot"));

    QFile file(first.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // 256 data bytes in eight S3 records is 32 bytes per record. The all-0xFF unit yields no
    // records.
    EXPECT_EQ(text.count("S3"), 8) << "the data unit in eight records, the erased one left out";
    EXPECT_TRUE(text.startsWith("S0")) << "the header names the ROM version and the time";
    // Drops "S0", the count and the address (the first 8 characters) and the 2-character checksum,
    // then decodes the remaining hex into the header text.
    EXPECT_TRUE(QByteArray::fromHex(text.left(text.indexOf('\n')).trimmed().mid(8).chopped(2)) ==
                "KX4 ROM N468-1.00 2025-01-02T03:04:05+09:00");

    FirmwareImage image;
    // The copy is loaded back into an RX231 image. Because the read started 512 bytes below the
    // top of the address space, its bytes must land in the image's last 512 bytes.
    image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
    image.ClearImage();
    FirmwareFileLoader loader(image, {}, {});
    ASSERT_EQ(loader.LoadFirmwareFile(first.path).result, 1);
    const auto bytes = image.Bytes();
    const std::size_t top = bytes.size() - 512;
    const FlashReadResult read = TwoUnitRead();
    EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(top)));
}

TEST(FirmwareCopy, AReadThatDidNotCompleteIsNeverWritten)
{
    QTemporaryDir dir;
    // Neither a failed nor a cancelled read produces a file, whether kept in a folder or written
    // to a chosen path.
    for (const FlashReadOutcome outcome : {FlashReadOutcome::Failed, FlashReadOutcome::Cancelled}) {
        FlashReadResult read = TwoUnitRead();
        read.outcome = outcome;
        EXPECT_FALSE(KeepFirmwareCopy(dir.path(), Origin(), read).ok);
        EXPECT_FALSE(WriteFirmwareCopyAs(dir.filePath(QStringLiteral("old.mot")), Origin(), read).ok);
    }
    // An empty folder is refused rather than treated as the current directory. The following check
    // confirms nothing at all was written.
    EXPECT_FALSE(KeepFirmwareCopy(QString(), Origin(), TwoUnitRead()).ok) << "no folder: never the working directory";
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(FirmwareCopy, TheTargetIsCheckedBeforeTheRwIsTouched)
{
    QTemporaryDir dir;
    QFile regular(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    QDir(dir.path()).mkdir(QStringLiteral("dir.hex"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("link.mot"))));
    // .mot and .hex are accepted in either case. .bin, a missing parent, a parent that is a file,
    // and an existing directory are each refused.
    EXPECT_TRUE(FirmwareFileTargetProblem(dir.filePath(QStringLiteral("old.mot"))).isEmpty());
    EXPECT_TRUE(FirmwareFileTargetProblem(dir.filePath(QStringLiteral("OLD.HEX"))).isEmpty());
    // A symbolic link there is replaced by the file when it is written, never followed.
    EXPECT_TRUE(FirmwareFileTargetProblem(dir.filePath(QStringLiteral("link.mot"))).isEmpty());
    for (const char* bad : {"old.bin", "missing/old.mot", "file/old.mot", "dir.hex"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FirmwareFileTargetProblem(dir.filePath(QString::fromUtf8(bad))).isEmpty());
    }
    // Checking a path under a missing folder must not create that folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing")))) << "no folder is made for --out";
}

}  // namespace
}  // namespace kx4
