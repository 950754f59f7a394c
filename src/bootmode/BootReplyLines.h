#pragma once

#include <QStringList>

#include <cstdint>

namespace kx4 {

struct BootBuffer;

// Detail lines of the manual commands, decoded from a sized response. Every
// decoder reads only what the reply holds: a record (device, clock, area) that
// does not fit in the reply's data is not shown.
namespace replylines {

QStringList SupportedDevices(const BootBuffer& reply);      // 0x30, the first two devices
QStringList ClockMode(const BootBuffer& reply);             // 0x31, the first mode
QStringList MultiplicationRatios(const BootBuffer& reply);  // 0x32
QStringList OperatingFrequencies(const BootBuffer& reply);  // 0x33
QStringList AreaList(const BootBuffer& reply);              // 0x34, 0x35
QStringList ProgrammingSize(const BootBuffer& reply);       // 0x37
QStringList DataAreaAvailability(const BootBuffer& reply);  // 0x3A
QStringList DataAreas(const BootBuffer& reply);             // 0x3B, the first area
QStringList BootProgramStatus(const BootBuffer& reply);     // 0x5F
QStringList Sum(const BootBuffer& reply);                   // 0x5A, 0x5B, 0x71
QStringList LockBitStatus(std::uint8_t status);

}  // namespace replylines
}  // namespace kx4
