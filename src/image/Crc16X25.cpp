/*
 * Builds a 256-entry lookup table for the bit-reflected CCITT polynomial at compile time. The
 * Update functions advance a running register by one table lookup per byte, either over a span or
 * over one value repeated. Callers start from kInitial and end with Finish.
 */
#include "Crc16X25.h"

#include <array>

namespace kx4 {
namespace {

constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Shift right and fold in 0x8408 when a 1 drops out. For i = 128, seven plain shifts
            // reach 1, and the eighth yields 0x8408, as the assert below checks.
            reg = (reg & 1U) != 0 ? (reg >> 1) ^ 0x8408U : reg >> 1;
        }
        table[i] = static_cast<std::uint16_t>(reg);
    }
    return table;
}

constexpr auto kTable = MakeTable();
static_assert(kTable[1] == 0x1189 && kTable[128] == 0x8408);

}  // namespace

std::uint16_t Crc16X25::Update(std::uint16_t reg, std::span<const std::uint8_t> bytes)
{
    unsigned crc = reg;
    for (std::uint8_t b : bytes) {
        // The low byte indexes the table and the high byte shifts down into it.
        crc = kTable[(crc ^ b) & 0xFFU] ^ (crc >> 8);
    }
    return static_cast<std::uint16_t>(crc);
}

std::uint16_t Crc16X25::UpdateRepeated(std::uint16_t reg, std::uint8_t value, std::size_t count)
{
    unsigned crc = reg;
    for (std::size_t i = 0; i < count; ++i) {
        crc = kTable[(crc ^ value) & 0xFFU] ^ (crc >> 8);
    }
    return static_cast<std::uint16_t>(crc);
}

std::uint16_t Crc16X25::TableEntry(std::uint8_t index)
{
    return kTable[index];
}

}  // namespace kx4
