// Files written by an independent tool (srec_cat from SRecord) load to exactly the
// binary they were made from.
#include "FirmwareFileLoader.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

namespace kx4 {
namespace {

// ROM-size indices handed to FirmwareImage::SelectTargetDevice; the window the test fills follows
// from the one chosen.
constexpr int kRomSize256K = 11;
constexpr int kRomSize2M = 18;

// S3 writes 32-bit Motorola records only, S2AfterS3 writes one S3 record followed by 24-bit S2
// records, and IntelHex writes Intel records.
enum class Output { S3, S2AfterS3, IntelHex };

// One parameterised round trip; name is also the gtest case suffix, so it must stay a valid
// identifier.
struct RoundTripCase {
    std::string name;
    int romSizeIndex;
    Output output;
    QStringList extraArguments;  // filters on the input and output options
    bool everyByteWritten;       // false when erased runs are left out of the file
};

// gtest prints a failing parameter through this overload, so only the name is shown.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

// Code-like bytes with erased (0xFF) stretches, as a real flash image has.
QByteArray FirmwareLikeBinary(std::size_t size)
{
    // Seeding with the size gives the same image on every run, so a failure reproduces, while the
    // 256K and 2M images still differ.
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    QByteArray bytes(static_cast<qsizetype>(size), '\xFF');
    for (std::size_t block = 0; block < size; block += 0x1000) {
        if (random() % 4 == 0) {
            continue;  // stays erased
        }
        // About one 4 KiB block in four stays all 0xFF; the others get 1 to 0x1000 random bytes
        // from the block start, leaving the block's tail erased.
        const std::size_t used = 1 + random() % 0x1000;
        for (std::size_t i = 0; i < used; ++i) {
            bytes[static_cast<qsizetype>(block + i)] = static_cast<char>(random() % 0x100);
        }
    }
    return bytes;
}

// Zero-padded to eight hex digits for srec_cat's arguments; for example, 0x1234 gives 0x00001234.
QString Address(std::uint32_t address)
{
    return QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'));
}

class SrecCatRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
protected:
    // Without srec_cat on the path the case is skipped rather than failed, and GTEST_SKIP here
    // keeps the test body from running.
    void SetUp() override
    {
        srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
        if (srecCat.isEmpty()) {
            GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
        }
        ASSERT_TRUE(dir.isValid());
    }

    // Failures are recorded only as non-fatal EXPECTs, so callers check HasFailure afterwards. The
    // returned bytes are the written file because every call ends in -o -.
    QByteArray RunSrecCat(const QStringList& arguments)
    {
        QProcess process;
        process.start(srecCat, arguments);
        EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(u' ').toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QString Write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // srec_cat BIN -binary -offset START [filters] -o - FORMAT...
    QByteArray Convert(const QString& binary, std::uint32_t start, const QStringList& tail)
    {
        // -offset moves byte 0 of the binary to start, so record addresses equal image addresses.
        return RunSrecCat(QStringList{binary, QStringLiteral("-binary"), QStringLiteral("-offset"), Address(start)} +
                          tail);
    }

    QString srecCat;
    QTemporaryDir dir;
};

TEST_P(SrecCatRoundTripTest, LoadsExactlyTheBinary)
{
    const RoundTripCase& c = GetParam();
    FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, c.romSizeIndex);
    image.ClearImage();
    // Start and window size are read after the device is chosen and the image cleared. The binary
    // covers the whole window, so every byte has a known value.
    const std::uint32_t start = image.RomStartAddress();
    const QByteArray binary = FirmwareLikeBinary(image.WindowSize());
    const QString binaryPath = Write(QStringLiteral("image.bin"), binary);

    QByteArray file;
    QString name;
    switch (c.output) {
        case Output::S3:
            file =
                Convert(binaryPath, start, c.extraArguments + QStringList{"-o", "-", "-motorola", "-address-length=4"});
            name = QStringLiteral("fw.mot");
            break;
        case Output::S2AfterS3:
            // S2 carries 24 address bits; one S3 record first supplies bits 31-24.
            file =
                Convert(binaryPath, start,
                        {"-crop", Address(start), Address(start + 16), "-o", "-", "-motorola", "-address-length=4"}) +
                Convert(binaryPath, start & 0x00FFFFFF,
                        c.extraArguments + QStringList{"-o", "-", "-motorola", "-address-length=3"});
            // The S2 stream is written at start & 0x00FFFFFF (0xFC0000 for a 0xFFFC0000 window),
            // and its first 16 bytes repeat those of the S3 record. The byte count below therefore
            // adds 16.
            ASSERT_TRUE(file.contains("\nS2"));
            name = QStringLiteral("fw.mot");
            break;
        case Output::IntelHex:
            file = Convert(binaryPath, start, c.extraArguments + QStringList{"-o", "-", "-intel"});
            ASSERT_TRUE(file.contains(":02000004"));  // extended linear address records
            name = QStringLiteral("fw.hex");
            break;
    }
    // Stops the case here when srec_cat failed, since RunSrecCat only records its failures.
    ASSERT_FALSE(HasFailure());

    QStringList log;
    QStringList messages;
    FirmwareFileLoader loader(
        image, [&log](const QString& line) { log.append(line); },
        [&messages](const QString& text) { messages.append(text); });

    const FirmwareLoadResult loaded = loader.LoadFirmwareFile(Write(name, file));

    // A clean load returns result 1 and sends nothing to the second callback.
    EXPECT_EQ(loaded.result, 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(image.ImageLoaded());
    // Asserted so that std::equal below never reads past the end of binary.
    ASSERT_EQ(image.Size(), image.WindowSize());
    // In the sparse cases, the runs left out of the file match only because ClearImage filled the
    // image with 0xFF beforehand.
    EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(),
                           reinterpret_cast<const std::uint8_t*>(binary.constData())));
    // The count in the first log line is exact only when no run was left out. For example, a
    // 0x40000-byte window is logged as 262144, or 262160 with the repeated head record.
    if (c.everyByteWritten) {
        const std::size_t headRecordBytes = c.output == Output::S2AfterS3 ? 16 : 0;
        EXPECT_EQ(log.value(0),
                  QStringLiteral("プログラムデータ読み込み終了[%1Bytes]").arg(image.WindowSize() + headRecordBytes));
    }
}

std::vector<RoundTripCase> RoundTripCases()
{
    // Leaves runs of 0xFF that are at least 16 bytes long out of the file.
    const QStringList sparse{"-unfill", "0xFF", "16"};
    return {
        {"S3_256K", kRomSize256K, Output::S3, {}, true},
        {"S3_256K_Sparse", kRomSize256K, Output::S3, sparse, false},
        {"S2AfterS3_256K", kRomSize256K, Output::S2AfterS3, {}, true},
        {"IntelHex_256K", kRomSize256K, Output::IntelHex, {}, true},
        {"IntelHex_256K_Sparse", kRomSize256K, Output::IntelHex, sparse, false},
        {"IntelHex_256K_128ByteRecords", kRomSize256K, Output::IntelHex, {"-obs=128"}, true},
        {"S3_2M", kRomSize2M, Output::S3, {}, true},
        {"S2AfterS3_2M", kRomSize2M, Output::S2AfterS3, sparse, false},
        {"IntelHex_2M", kRomSize2M, Output::IntelHex, {"-obs=16"}, true},
    };
}

INSTANTIATE_TEST_SUITE_P(SrecCat, SrecCatRoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kx4
