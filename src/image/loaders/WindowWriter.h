#pragma once

#include "FirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kx4 {

// Places the data of good records into the image by MCU address and counts the
// bytes written: the range test shared by the Intel HEX and S-record readers.
class WindowWriter {
public:
    enum class Placement {
        Written,     // inside the window (possibly cut at its end)
        Skipped,     // outside, but in the pattern the readers pass over silently
        OutOfRange,  // outside: the load must stop
    };

    explicit WindowWriter(FirmwareImage& image) : image_(image) {}

    // Only the record's first address decides. A record that starts inside the
    // window and runs past its end is cut there, so the image never grows beyond
    // the window.
    Placement Place(std::uint32_t address, std::span<const std::uint8_t> data);

    std::size_t Total() const { return total_; }

private:
    FirmwareImage& image_;
    std::size_t total_ = 0;
};

// Addresses with bits 8-19 all set (0x...FFF00 to 0x...FFFFF) are skipped without an
// error when they fall outside the window.
inline constexpr std::uint32_t kSilentSkipMask = 0xFFF00;

}  // namespace kx4
