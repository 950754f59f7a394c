// Loads a full 2 MiB-window firmware file as S-records (S3) and as Intel HEX (type 04
// records) and compares our load time with srec_cat converting the same file to a
// binary, in the same run. Prints one ratio per format (ours / srec_cat, median of
// several runs each); the last line is "ratio <larger of the two>".
#include "FirmwareFileLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using kx4::FirmwareFileLoader;
using kx4::FirmwareImage;

constexpr int kRomSize2M = 18;
constexpr int kRepetitions = 7;
constexpr int kProcessTimeoutMs = 120000;

// Code-like bytes in the low three quarters, constant tables, then erased flash
// up to the vector table at the top: a typical RX program image.
QByteArray FirmwareLikeImage(std::size_t size)
{
    // The fixed seed gives the same image on every run, so timings from separate runs compare like
    // for like.
    std::mt19937 random(2024);
    QByteArray bytes(static_cast<qsizetype>(size), '\xFF');
    // Dividing before multiplying keeps the product in range. For a 2 MiB window of 0x200000
    // bytes, random bytes fill 0x000000 to 0x17FFFF.
    const std::size_t code = size / 4 * 3;
    for (std::size_t i = 0; i < code; ++i) {
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(random() % 0x100);
    }
    // Table bytes run from `code` for size/16 bytes (0x180000 to 0x19FFFF for 2 MiB). Each value
    // is i/64 truncated to a char, so every byte repeats 64 times.
    for (std::size_t i = code; i < code + size / 16; ++i) {
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(i / 64);
    }
    // The last 0x80 bytes are random and everything between them and the tables stays 0xFF. This
    // needs size of at least 0x80.
    for (std::size_t i = size - 0x80; i < size; ++i) {
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(random() % 0x100);
    }
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Returns false on a short write as well as on a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // On an open failure this returns an empty array, which never equals the source image, so the
    // caller reports a mismatch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool RunProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Fails on a timeout, a crash or a nonzero exit code, and prints srec_cat's stderr.
    if (!process.waitForFinished(kProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes the upper middle element for even counts and needs at least one value. With seven runs
    // it returns index 3.
    return values[values.size() / 2];
}

struct Format {
    const char* name;
    QString file;
    QString srecCatFormat;  // "-motorola" or "-intel"
    bool hex;
};

struct Timing {
    double oursMs;
    double srecCatMs;
};

// Times our load and srec_cat's conversion alternately, so both see the same machine load.
bool Measure(const QString& srecCat, const Format& format, const QByteArray& binary, const QString& dir, Timing& out)
{
    FirmwareImage image;
    image.SelectTargetDevice(kx4::kCpuRX231, kRomSize2M);
    // Negating the ROM start shifts srec_cat's output addresses down to zero, so out.bin lines up
    // byte for byte with `binary`.
    const QString offset = QStringLiteral("-0x%1").arg(image.RomStartAddress(), 8, 16, QLatin1Char('0'));
    const QString outBin = dir + QStringLiteral("/out.bin");
    FirmwareFileLoader loader(image, nullptr, nullptr);

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int rep = 0; rep < kRepetitions; ++rep) {
        // Clearing before each load means bytes left from the previous repetition cannot make the
        // comparison below pass.
        image.ClearImage();
        QElapsedTimer timer;
        timer.start();
        const int result = format.hex ? loader.LoadHexFile(format.file).result : loader.LoadMotFile(format.file).result;
        ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // A result of 1 counts as success. The comparison covers every byte of the image against
        // the start of `binary`.
        if (result != 1 || !std::equal(image.Bytes().begin(), image.Bytes().end(),
                                       reinterpret_cast<const std::uint8_t*>(binary.constData()))) {
            std::fprintf(stderr, "%s: our load does not give the source image\n", format.name);
            return false;
        }

        // The srec_cat timing includes starting the process, as the header line printed by main
        // says.
        timer.start();
        if (!RunProcess(srecCat, {format.file, format.srecCatFormat, QStringLiteral("-offset"), offset,
                                  QStringLiteral("-o"), outBin, QStringLiteral("-binary")})) {
            return false;
        }
        theirs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Each conversion is checked as well, so srec_cat is not timed on output that differs from
        // the source.
        if (ReadFile(outBin) != binary) {
            std::fprintf(stderr, "%s: srec_cat does not give the source image\n", format.name);
            return false;
        }
    }
    // Each side gets its own median; the two medians may come from different repetitions.
    out = {Median(ours), Median(theirs)};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    QTemporaryDir dir;
    if (srecCat.isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "bench-loaders needs srec_cat (Debian package srecord) and a temporary folder\n");
        return 1;
    }

    FirmwareImage window;
    window.SelectTargetDevice(kx4::kCpuRX231, kRomSize2M);
    const QByteArray binary = FirmwareLikeImage(window.WindowSize());
    const QString binPath = dir.filePath(QStringLiteral("image.bin"));
    // This is the ROM start as 0x plus eight hex digits. As the -offset of the binary input, it
    // places the image at its flash addresses in both text files.
    const QString start = QStringLiteral("0x%1").arg(window.RomStartAddress(), 8, 16, QLatin1Char('0'));
    const Format formats[] = {
        {"S-record (S3)", dir.filePath(QStringLiteral("fw.mot")), QStringLiteral("-motorola"), false},
        {"Intel HEX (type 04)", dir.filePath(QStringLiteral("fw.hex")), QStringLiteral("-intel"), true},
    };
    // Both files use -obs=16, so each record carries 16 data bytes. -address-length=4 makes the
    // S-record file use four-byte addresses.
    if (!WriteFile(binPath, binary) ||
        !RunProcess(srecCat, {binPath, "-binary", "-offset", start, "-o", formats[0].file, "-motorola",
                              "-address-length=4", "-obs=16"}) ||
        !RunProcess(srecCat, {binPath, "-binary", "-offset", start, "-o", formats[1].file, "-intel", "-obs=16"})) {
        return 1;
    }

    std::printf("window %s at %s, %lld bytes, median of %d runs, srec_cat time includes its process start\n",
                kx4::RomSizeName(kRomSize2M).data(), qPrintable(start), static_cast<long long>(binary.size()),
                kRepetitions);
    // Starting at 0 is enough because ratios are positive; the slower format sets the last line.
    double worst = 0;
    for (const Format& format : formats) {
        Timing timing{};
        if (!Measure(srecCat, format, binary, dir.path(), timing)) {
            return 1;
        }
        // A ratio above 1 means our loader took longer than srec_cat.
        const double ratio = timing.oursMs / timing.srecCatMs;
        worst = std::max(worst, ratio);
        // The file size is printed in decimal megabytes (1e6 bytes), not MiB.
        std::printf("%-20s file %6.2f MB: ours %8.2f ms, srec_cat %8.2f ms, ratio %.3f\n", format.name,
                    static_cast<double>(QFile(format.file).size()) / 1e6, timing.oursMs, timing.srecCatMs, ratio);
    }
    std::printf("ratio %.3f\n", worst);
    return 0;
}
