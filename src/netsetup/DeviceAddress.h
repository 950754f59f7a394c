#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kx4 {

// The device server's TCP port when none is given (its factory setting).
inline constexpr int kDefaultClientPort = 10777;
// The highest TCP/UDP port the command line and the fleet's target list take.
inline constexpr int kMaxPort = 65535;
// The highest TCP port the window takes: its network dialog's port boxes and `--device`.
inline constexpr int kWindowMaxPort = 64000;

// Whether an octet may be written with leading zeros ("010" read as 10). Address
// ranges refuse them, since other tools read such octets as octal.
enum class LeadingZeros { Refused, Allowed };

// Four dotted decimal octets 0-255, each one to three digits: no sign, no blanks.
// In host byte order (the first octet is the most significant byte).
std::optional<quint32> ParseIPv4(const QString& text, LeadingZeros zeros = LeadingZeros::Refused);
QString IPv4Text(quint32 address);

// A number low..high (a port, say) in decimal digits only: no sign, no blanks (Qt's own
// conversion would take " 23001").
std::optional<int> DecimalInRange(const QString& text, int low, int high);

}  // namespace kx4
