// Firmware files written from a flash window: the exact records, the round trip
// through the loaders (and through srec_cat, an independent reader), and the
// file rules (extension, atomic write, no symbolic links, no overwriting).
#include "FirmwareFileLoader.h"
#include "FirmwareFileWriter.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>
#include <vector>

namespace kx4 {
namespace {

// The window ends at 0xFFFC0000 + 0x40000 = 2^32, the top of the 32-bit address space, and holds
// 0x40000 / 256 = 1024 units of 256 bytes.
constexpr std::uint32_t kWindowStart = 0xFFFC0000;
constexpr std::size_t kWindowSize = 0x40000;

// A random old firmware with erased units here and there, and one unit that is
// erased but for its last byte.
std::vector<std::uint8_t> OldFirmware()
{
    // A fixed seed gives the same image on every run, so any failure repeats.
    std::mt19937 random(22);
    std::vector<std::uint8_t> bytes(kWindowSize);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    // Unit 0 is always erased, and after it steps of 1 to 9 units spread erased units over the
    // window.
    for (std::size_t unit = 0; unit < kWindowSize / 256; unit += 1 + random() % 9) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(unit * 256), 256, 0xFF);
    }
    // Unit 16 (offset 0x1000) is erased and its last byte at 0x10FF set to zero, so it holds one
    // data byte and does not count as erased.
    std::fill_n(bytes.begin() + 0x1000, 256, 0xFF);
    bytes[0x10FF] = 0x00;
    return bytes;
}

int ErasedUnits(const std::vector<std::uint8_t>& bytes)
{
    int n = 0;
    // Counts 256-byte units made only of 0xFF; the vector's size must be a multiple of 256.
    for (std::size_t at = 0; at < bytes.size(); at += 256) {
        n += std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 256), [](auto b) { return b == 0xFF; })
                 ? 1
                 : 0;
    }
    return n;
}

FirmwareFileOrigin Origin()
{
    // A fixed version and time make the header text reproducible.
    return {QByteArrayLiteral("N468-1.00"), QDateTime(QDate(2026, 12, 13), QTime(10, 55, 7))};
}

QStringList LinesOf(const QByteArray& text)
{
    // Splitting text that ends in CR LF leaves an empty last element, which is removed here and
    // checked.
    QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.takeLast(), QString()) << "every line ends in CR LF";
    return lines;
}

// `n` erased bytes as record digits.
QString Erased(int n)
{
    // Two digits per byte, so Erased(32) fills a whole 32-byte record.
    return QStringLiteral("FF").repeated(n);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FirmwareFileWriter, SRecordsPinnedForASmallWindow)
{
    // Unit 0 at 0xFFFFFE00 is all 0xFF, and unit 1 at 0xFFFFFF00 holds 0 to 255.
    std::vector<std::uint8_t> bytes(512, 0xFF);  // unit 0 erased, unit 1 holds a ramp
    for (int i = 0; i < 256; ++i) {
        bytes[static_cast<std::size_t>(256 + i)] = static_cast<std::uint8_t>(i);
    }
    const QStringList lines = LinesOf(FormatSRecords({0xFFFFFE00, bytes}, "KX4"));
    // A header, then 256 / 32 = 8 S3 records for the one unit with data, then the S7 terminator.
    ASSERT_EQ(lines.size(), 1 + 8 + 1);
    EXPECT_EQ(lines[0], "S00600004B583422");
    // The byte count 0x25 = 37 covers four address bytes, 32 data bytes and the checksum.
    EXPECT_EQ(lines[1], "S325FFFFFF00000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FED");
    // The last record starts at 0xFFFFFFE0, so no record addresses unit 0.
    EXPECT_TRUE(lines[8].startsWith("S325FFFFFFE0E0E1")) << "the erased unit is left out";
    EXPECT_EQ(lines[9], "S70500000000FA");
}

TEST(FirmwareFileWriter, HeaderNamesTheRomVersionAndTheTime)
{
    EXPECT_EQ(SRecordHeaderText(Origin()), "KX4 ROM N468-1.00 2026-12-13T10:55:07");
    FirmwareFileOrigin odd = Origin();
    // Split into two literals so the hex escape stops after 01 and the 8 remains a plain
    // character.
    odd.romVersion = QByteArray(
        "N4\x01"
        "8-1.0 ",
        9);
    // The 0x01 byte becomes '?', and the single blank before the time shows that the version's
    // trailing blank is not kept.
    EXPECT_EQ(SRecordHeaderText(odd), "KX4 ROM N4?8-1.0 2026-12-13T10:55:07") << "printable ASCII only";
}

TEST(FirmwareFileWriter, IntelHexPinnedForASmallWindowAcrossA64KBoundary)
{
    std::vector<std::uint8_t> bytes(512, 0xFF);
    bytes[0] = 0x12;
    // The window starts 256 bytes below 0xFFFF0000, so its two units fall in different 64 KiB
    // segments.
    const QStringList lines = LinesOf(FormatIntelHex({0xFFFEFF00, bytes}));
    // Per segment there is one extended linear address record and 8 records of 32 bytes, then the
    // end-of-file record: 9 + 9 + 1 lines.
    ASSERT_EQ(lines.size(), 1 + 8 + 1 + 8 + 1);
    EXPECT_EQ(lines[0], ":02000004FFFEFD");
    EXPECT_EQ(lines[1], ":20FF000012" + Erased(31) + "EE");
    EXPECT_EQ(lines[9], ":02000004FFFFFC");
    // Record offsets start again at 0000 after the second segment's address record.
    EXPECT_EQ(lines[10], ":20000000" + Erased(32) + "00") << "erased units are stated";
    EXPECT_EQ(lines.last(), ":00000001FF");
}

struct RoundTripCase {
    // Used as the name of the instantiated test.
    const char* name;
    // Its extension, in either letter case, chooses the format.
    const char* fileName;
    std::uint8_t imageFillBefore;  // what the image held before the load
};

class FirmwareFileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FirmwareFileRoundTrip, LoadsBackToTheSameWindow)
{
    QTemporaryDir dir;
    const std::vector<std::uint8_t> old = OldFirmware();
    // Enough erased units to matter, since the S-record file leaves them out yet the image must
    // come back byte-equal.
    ASSERT_GT(ErasedUnits(old), 50);
    const QString path = dir.filePath(QString::fromLatin1(GetParam().fileName));
    const FileWriteResult written = WriteFirmwareFile(path, {kWindowStart, old}, Origin(), ExistingFile::Keep);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(written.path, path);

    FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
    image.ClearImage();
    // With the 0x5A fill, the upper-case S-record case expects units left out of the file still to
    // read back as 0xFF.
    image.Fill(GetParam().imageFillBefore);
    FirmwareFileLoader loader(image, {}, {});
    const FirmwareLoadResult loaded = loader.LoadFirmwareFile(path);
    ASSERT_EQ(loaded.result, 1);
    EXPECT_TRUE(image.ImageLoaded());
    ASSERT_EQ(image.Bytes().size(), kWindowSize);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), image.Bytes().begin())) << "byte-equal window";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()})
        << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FirmwareFileRoundTrip,
    ::testing::Values(RoundTripCase{"SRecord", "old.mot", 0x00}, RoundTripCase{"SRecordUpperCase", "OLD.MOT", 0x5A},
                      // A HEX load lays the file over what the image held: the erased units must be in the file.
                      RoundTripCase{"IntelHexOverOtherBytes", "old.hex", 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareFileWriter, SRecordsLeaveErasedUnitsOut)
{
    const std::vector<std::uint8_t> old = OldFirmware();
    const QStringList lines = LinesOf(FormatSRecords({kWindowStart, old}, SRecordHeaderText(Origin())));
    const int dataUnits = static_cast<int>(kWindowSize / 256) - ErasedUnits(old);
    // One header, eight records per unit with data, and one terminator.
    EXPECT_EQ(lines.size(), 1 + dataUnits * 8 + 1);
    // 0x1000 + 0xE0 is the last record of unit 16: 31 erased bytes, then its zero byte.
    EXPECT_TRUE(lines.contains("S325FFFC10E0" + Erased(31) + "000E"))
        << "a unit with one byte of data is written whole";
}

TEST(FirmwareFileWriter, SrecCatReadsBothFormatsToTheSameBinary)
{
    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    // The test is skipped, not failed, where srec_cat is not found.
    if (srecCat.isEmpty()) {
        GTEST_SKIP() << "srec_cat not installed";
    }
    QTemporaryDir dir;
    const std::vector<std::uint8_t> old = OldFirmware();
    const QByteArray expected(reinterpret_cast<const char*>(old.data()), static_cast<qsizetype>(old.size()));
    for (const char* name : {"old.mot", "old.hex"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(WriteFirmwareFile(path, {kWindowStart, old}, Origin(), ExistingFile::Keep).ok) << name;
        const QString binary = path + QStringLiteral(".bin");
        QProcess p;
        // The negative offset moves the window to address 0, and filling 0xFF over 0 to 0x40000
        // supplies the units the S-record file leaves out, so both outputs must equal the original
        // bytes.
        p.start(srecCat,
                {path, QString::fromLatin1(path.endsWith(".mot") ? "-motorola" : "-intel"), QStringLiteral("-offset"),
                 QStringLiteral("-0xFFFC0000"), QStringLiteral("-fill"), QStringLiteral("0xFF"), QStringLiteral("0"),
                 QStringLiteral("0x40000"), QStringLiteral("-o"), binary, QStringLiteral("-binary")});
        ASSERT_TRUE(p.waitForFinished(60000)) << name;
        ASSERT_EQ(p.exitCode(), 0) << name << p.readAllStandardError().toStdString();
        EXPECT_TRUE(ReadAll(binary) == expected) << name;
    }
}

TEST(FirmwareFileWriter, FileRules)
{
    QTemporaryDir dir;
    const std::vector<std::uint8_t> old = OldFirmware();
    const FlashWindow window{kWindowStart, old};

    // Neither .mot nor .hex: refused, nothing written.
    const FileWriteResult bin = WriteFirmwareFile(dir.filePath("old.bin"), window, Origin(), ExistingFile::Replace);
    EXPECT_FALSE(bin.ok);
    EXPECT_FALSE(bin.error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("old.bin")));

    // An existing file: kept when asked, replaced as a whole otherwise.
    const QString taken = dir.filePath("taken.mot");
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious\n");
    }
    // Keep refuses an existing name and leaves its content as it was.
    const FileWriteResult kept = WriteFirmwareFile(taken, window, Origin(), ExistingFile::Keep);
    EXPECT_FALSE(kept.ok);
    EXPECT_TRUE(kept.error.contains(QStringLiteral("既にあります"))) << kept.error.toStdString();
    EXPECT_EQ(ReadAll(taken), "precious\n");
    // Replace writes the whole file, which now begins with an S0 header record.
    ASSERT_TRUE(WriteFirmwareFile(taken, window, Origin(), ExistingFile::Replace).ok);
    EXPECT_TRUE(ReadAll(taken).startsWith("S0"));

    // A symbolic link is never written through, whether it points somewhere or nowhere:
    // kept, it is a name taken; replaced, the link itself is replaced by the file.
    const QString target = dir.filePath("target.txt");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("target\n");
    }
    // One link points to an existing file and the other to a name that does not exist.
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.mot")));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere.txt"), dir.filePath("dangling.hex")));
    for (const char* name : {"link.mot", "dangling.hex"}) {
        const FileWriteResult kept = WriteFirmwareFile(dir.filePath(name), window, Origin(), ExistingFile::Keep);
        EXPECT_FALSE(kept.ok) << name;
        EXPECT_TRUE(kept.error.contains(QStringLiteral("既にあります"))) << kept.error.toStdString();
        // Each refused write leaves the link in place.
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isSymLink()) << name;
    }
    for (const char* name : {"link.mot", "dangling.hex"}) {
        const FileWriteResult replaced = WriteFirmwareFile(dir.filePath(name), window, Origin(), ExistingFile::Replace);
        EXPECT_TRUE(replaced.ok) << name << replaced.error.toStdString();
        EXPECT_FALSE(QFileInfo(dir.filePath(name)).isSymLink()) << name;
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isFile()) << name;
    }
    // The target's content is unchanged and the dangling target was never created, so only the
    // link names were replaced.
    EXPECT_EQ(ReadAll(target), "target\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere.txt")));

    // A folder that cannot hold the file: refused, nothing left behind.
    const FileWriteResult noFolder =
        WriteFirmwareFile(dir.filePath("taken.mot/old.mot"), window, Origin(), ExistingFile::Keep);
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 4) << "taken, target, two files";
}

}  // namespace
}  // namespace kx4
