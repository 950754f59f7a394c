#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx4 {

namespace detail {

// Digit value of every 8-bit character; anything that is not 0-9, a-f or A-F is 0.
inline constexpr std::array<std::uint8_t, 256> kHexDigitValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    }
    for (int c = 'A'; c <= 'F'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return table;
}();

inline std::uint32_t HexDigitValue(char c)
{
    return kHexDigitValue[static_cast<unsigned char>(c)];
}

inline std::uint32_t HexDigitValue(char16_t c)
{
    return c < 0x100 ? kHexDigitValue[c] : 0;
}

}  // namespace detail

// Value of the hex field at 1-based character positions first .. first + width - 1.
// The record readers are deliberately lenient: a character that is not a hex digit
// counts as 0 but keeps its place, and a field cut short by the end of the line
// simply has fewer characters (an absent field is 0). width is at most 8.
template <typename Ch>
std::uint32_t HexFieldValue(std::basic_string_view<Ch> line, std::size_t first, std::size_t width)
{
    const std::size_t begin = first - 1;
    if (begin >= line.size()) {
        return 0;
    }
    const std::size_t end = begin + width < line.size() ? begin + width : line.size();
    std::uint32_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        value = (value << 4) | detail::HexDigitValue(line[i]);
    }
    return value;
}

}  // namespace kx4
