/*
 * Reads a firmware text file and loads it into the image. The file name's extension picks either
 * the Intel HEX or the S-record scanner. The scanner writes records into the image through a
 * WindowWriter. Finish then turns the scan's outcome into 1 or 0: on failure it fills the image,
 * resets the position and clears the loaded flag. Finish stores the byte count in lastTotal_, so
 * LoadFile can only read that count after the parse member returns. Once a parser has run, the
 * image checksum goes to the log hook.
 */
#include "FirmwareFileLoader.h"

#include "RecordScan.h"
#include "WindowWriter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace kx4 {
namespace {

// Fills used after a failed parse: HEX loads zero the image, S-record loads leave it all 0xFF.
constexpr std::uint8_t kFailedHexFill = 0x00;
constexpr std::uint8_t kFailedSRecordFill = 0xFF;

// Only a-z are shifted, so other letters stay as they are: ".hEx" becomes ".HEX".
QString AsciiUpper(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    return text;
}

QString ChecksumLine(std::uint16_t crc)
{
    // Four hex digits with leading zeros, then upper-cased: 0x0a1f gives "CRC: 0A1F".
    return QStringLiteral("CRC: %1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

FirmwareFileKind FirmwareFileKindOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The extension runs from the last dot: "fw.v2.mot" gives ".mot", and ".hex" alone (dot at 0)
    // still counts as IntelHex.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return FirmwareFileKind::Unknown;
    }
    const QString ext = AsciiUpper(name.mid(dot));
    if (ext == QLatin1String(".HEX")) {
        return FirmwareFileKind::IntelHex;
    }
    if (ext == QLatin1String(".MOT")) {
        return FirmwareFileKind::SRecord;
    }
    return FirmwareFileKind::Unknown;
}

FirmwareFileLoader::FirmwareFileLoader(FirmwareImage& image, TextHook writeLog, TextHook showMessage)
    : image_(image), writeLog_(std::move(writeLog)), showMessage_(std::move(showMessage))
{
}

QString FirmwareFileLoader::OutOfRangeMessage()
{
    return QCoreApplication::translate("kx4::FirmwareFileLoader", "データが、範囲外です！！");
}

FirmwareLoadResult FirmwareFileLoader::LoadFirmwareFile(const QString& path)
{
    FirmwareLoadResult loaded;
    switch (FirmwareFileKindOf(path)) {
        case FirmwareFileKind::IntelHex:
            loaded = LoadHexFile(path);
            break;
        case FirmwareFileKind::SRecord:
            loaded = LoadMotFile(path);
            break;
        // An unknown extension returns before the file is read, so no checksum is logged.
        case FirmwareFileKind::Unknown:
            loaded.wrongExtension = true;
            return loaded;
    }
    // The checksum is logged after both successful and failed parses, but not when the file could
    // not be read.
    if (!loaded.unreadable) {
        Log(ChecksumLine(image_.ImageChecksum()));
    }
    return loaded;
}

FirmwareLoadResult FirmwareFileLoader::LoadHexFile(const QString& path)
{
    return LoadFile(path, &FirmwareFileLoader::ParseHexRecords);
}

FirmwareLoadResult FirmwareFileLoader::LoadMotFile(const QString& path)
{
    return LoadFile(path, &FirmwareFileLoader::ParseSRecords);
}

FirmwareLoadResult FirmwareFileLoader::LoadFile(const QString& path, int (FirmwareFileLoader::*parse)(const TextLines&))
{
    FirmwareLoadResult loaded;
    TextFileRead file = ReadTextFile(path);
    if (!file.ok) {
        loaded.unreadable = true;
        loaded.failureReason = file.failureReason;
        return loaded;
    }
    // Finish sets lastTotal_ inside the parse call, so dataBytes must be read only after it
    // returns.
    loaded.result = (this->*parse)(file.lines);
    if (loaded.result == 1) {
        image_.SetImageLoaded(true);
        loaded.dataBytes = lastTotal_;
    }
    return loaded;
}

int FirmwareFileLoader::ParseHexRecords(const TextLines& lines)
{
    WindowWriter writer(image_);
    const RecordScan scan = ScanIntelHexRecords(lines, writer);
    // The message is only a notice; scan.ok alone decides the result.
    if (scan.outOfRange && showMessage_) {
        showMessage_(OutOfRangeMessage());
    }
    return Finish(scan.ok, writer.Total(), kFailedHexFill);
}

int FirmwareFileLoader::ParseSRecords(const TextLines& lines)
{
    // Starting from an erased image leaves every address the file does not name at the erased
    // value; HEX loads skip this step and keep what was there.
    image_.Fill(FirmwareImage::kErased);
    WindowWriter writer(image_);
    const RecordScan scan = ScanSRecords(lines, writer);
    if (scan.outOfRange && showMessage_) {
        showMessage_(OutOfRangeMessage());
    }
    return Finish(scan.ok, writer.Total(), kFailedSRecordFill);
}

int FirmwareFileLoader::Finish(bool ok, std::size_t total, std::uint8_t failedFill)
{
    // The count is cleared on failure, so it never reports bytes from a failed parse.
    lastTotal_ = ok ? total : 0;
    if (!ok) {
        image_.Fill(failedFill);
        image_.SetPosition(0);
        image_.SetImageLoaded(false);
        return 0;
    }
    // An empty but valid file returns 1 without the byte-count log line.
    if (total > 0) {
        Log(QCoreApplication::translate("kx4::FirmwareFileLoader", "プログラムデータ読み込み終了[%1Bytes]").arg(total));
    }
    return 1;
}

void FirmwareFileLoader::Log(const QString& line) const
{
    if (writeLog_) {
        writeLog_(line);
    }
}

}  // namespace kx4
