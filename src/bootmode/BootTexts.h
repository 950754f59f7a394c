#pragma once

#include <QString>

#include <cstdint>

namespace kx4 {

// Text of a boot program error code ("????" for a code without a text of its own).
QString BootErrorText(std::uint8_t code);
// Text of a boot program status code ("????" for a code without a text of its own).
QString BootStatusText(std::uint8_t code);

// Upper-case hexadecimal with a fixed number of digits.
QString HexDigits(std::uint32_t value, int digits);

// The number with two decimals, rounded half away from zero, in the two display
// patterns of the boot-mode lines: "#,##0.00" groups thousands with commas and
// keeps a leading zero; "###.00" has no grouping and no zero before the point.
QString FormatGroupedTwoDecimals(double value);
QString FormatTwoDecimalsNoLeadingZero(double value);

}  // namespace kx4
