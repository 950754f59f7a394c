#pragma once

#include <kx4sim/DeviceConfig.h>

#include <QHostAddress>

namespace kx4::test {

// A simulated R/W at `rwBaud` behind a device server at 9600 bit/s on 127.0.0.2,
// with ports of its own. Only for tests that link the simulator.
inline kx4sim::DeviceConfig SimulatedDeviceAt(int rwBaud, kx4sim::Mcu mcu = kx4sim::Mcu::RX231)
{
    kx4sim::DeviceConfig config;
    config.address = QHostAddress(QStringLiteral("127.0.0.2"));
    config.tcpPort = 0;
    config.udpPort = 0;
    config.rwBaud = rwBaud;
    config.serverBaud = 9600;
    config.mcu = mcu;
    return config;
}

}  // namespace kx4::test
