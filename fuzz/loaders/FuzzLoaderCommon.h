#pragma once

// Shared body of the loader fuzz targets: the input is a whole file's content and
// goes through the same text decoding and line splitting as a dropped file.
#include "FirmwareFileLoader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kx4::fuzz {

enum class Parser { IntelHex, SRecord };

inline void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

inline int RunLoader(Parser parser, const std::uint8_t* data, std::size_t size)
{
    static FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
    image.ClearImage();

    int logLines = 0;
    int messages = 0;
    FirmwareFileLoader loader(
        image, [&logLines](const QString&) { ++logLines; }, [&messages](const QString&) { ++messages; });
    const TextLines lines =
        TextLines::FromFileContent(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const int result = parser == Parser::IntelHex ? loader.ParseHexRecords(lines) : loader.ParseSRecords(lines);

    // What must hold for any input: the image keeps the window's size, the
    // out-of-range message comes at most once and only with a failure, and a
    // failure leaves the image filled.
    Check(result == 0 || result == 1);
    Check(image.Size() == image.WindowSize());
    Check(messages <= (result == 0 ? 1 : 0));
    Check(logLines <= (result == 1 ? 1 : 0));
    if (result == 0) {
        static const std::vector<std::uint8_t> zeros(image.WindowSize(), 0x00);
        static const std::vector<std::uint8_t> erased(image.WindowSize(), 0xFF);
        const std::vector<std::uint8_t>& fill = parser == Parser::IntelHex ? zeros : erased;
        Check(std::memcmp(image.Bytes().data(), fill.data(), fill.size()) == 0);
        Check(!image.ImageLoaded() && image.Position() == 0);
    }
    return 0;
}

}  // namespace kx4::fuzz
