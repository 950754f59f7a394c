#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kx4 {

// CRC-16/X-25: CCITT polynomial processed bit-reflected (0x8408), initial value
// 0xFFFF, final XOR 0xFFFF. The boot program computes the same over the flash.
class Crc16X25 {
public:
    static constexpr std::uint16_t kInitial = 0xFFFF;

    // Running register form, so a caller can feed the image in pieces.
    static std::uint16_t Update(std::uint16_t reg, std::span<const std::uint8_t> bytes);
    static std::uint16_t UpdateRepeated(std::uint16_t reg, std::uint8_t value, std::size_t count);
    static std::uint16_t Finish(std::uint16_t reg) { return static_cast<std::uint16_t>(reg ^ 0xFFFF); }

    static std::uint16_t Compute(std::span<const std::uint8_t> bytes) { return Finish(Update(kInitial, bytes)); }

    static std::uint16_t TableEntry(std::uint8_t index);
};

}  // namespace kx4
