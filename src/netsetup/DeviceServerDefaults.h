#pragma once

#include "DeviceAddress.h"

#include <QString>

#include <array>

namespace kx4 {

// One of the device server's factory default addresses with the TCP port that goes
// with it. The settings dialog shows both; the start-up check presets the dialog
// from their first and last octets.
struct DeviceServerDefault {
    std::array<int, 4> octets;
    int tcpPort;

    int FirstOctet() const { return octets[0]; }
    int LastOctet() const { return octets[3]; }
    QString Address() const
    {
        return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
    }
};

// Documentation ranges (TEST-NET-1 and TEST-NET-2): shown to the operator, never
// contacted by the tests.
inline constexpr DeviceServerDefault kFactoryDefault1{{192, 0, 2, 1}, kDefaultClientPort};
inline constexpr DeviceServerDefault kFactoryDefault2{{198, 51, 100, 1}, 9004};

}  // namespace kx4
