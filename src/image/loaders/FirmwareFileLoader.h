#pragma once

#include "FirmwareImage.h"
#include "TextLines.h"

#include <QString>

#include <functional>

namespace kx4 {

enum class FirmwareFileKind {
    Unknown,
    IntelHex,  // ".HEX"
    SRecord,   // ".MOT"
};

// Picks the format by the file name's extension (from the last "."), ASCII letters
// compared without case; any other extension is Unknown.
FirmwareFileKind FirmwareFileKindOf(const QString& path);

struct FirmwareLoadResult {
    int result = 0;               // 1: loaded; 0: other extension, bad record or data out of range
    bool wrongExtension = false;  // neither .HEX nor .MOT: not even read
    bool unreadable = false;      // the file could not be opened or read; image left as it was
    QString failureReason;        // why, when unreadable
    std::size_t dataBytes = 0;    // data bytes the file put into the ROM window, when loaded
};

// Loads an Intel HEX or Motorola S-record file into the firmware image by MCU
// address within the image's ROM window. Failures are results, never exceptions.
class FirmwareFileLoader {
public:
    using TextHook = std::function<void(const QString&)>;

    // writeLog receives the loader's log lines (the caller decides whether they are
    // shown); showMessage receives the modal message for data outside the window.
    FirmwareFileLoader(FirmwareImage& image, TextHook writeLog, TextHook showMessage);

    // Loads by extension and logs the image's checksum after every load that
    // reached a parser, failed ones included.
    FirmwareLoadResult LoadFirmwareFile(const QString& path);

    // Read the file and parse it; ImageLoaded is set when the parse returns 1.
    FirmwareLoadResult LoadHexFile(const QString& path);
    FirmwareLoadResult LoadMotFile(const QString& path);

    // Intel HEX is layered over the image's current contents and zero-fills the
    // image on failure; S-records start from an erased (0xFF) image and erase it
    // again on failure. Both return 1 or 0.
    int ParseHexRecords(const TextLines& lines);
    int ParseSRecords(const TextLines& lines);

    static QString OutOfRangeMessage();

private:
    int Finish(bool ok, std::size_t total, std::uint8_t failedFill);
    FirmwareLoadResult LoadFile(const QString& path, int (FirmwareFileLoader::*parse)(const TextLines&));
    void Log(const QString& line) const;

    FirmwareImage& image_;
    std::size_t lastTotal_ = 0;  // data bytes of the last successful parse
    TextHook writeLog_;
    TextHook showMessage_;
};

}  // namespace kx4
