#pragma once

#include "TFlashWrRXCont.h"

#include <QString>

#include <cstdint>

namespace kx4 {

class LogPane;
class TickSource;

// Switches the device server's serial speed over its UDP configuration endpoint:
// the composition root hands it to the controller, which drops its link first.
class DeviceServerSpeedControl final : public SerialSpeedControl {
public:
    DeviceServerSpeedControl(LogPane* log, std::uint16_t udpPort, TickSource& ticks)
        : DeviceServerSpeedControl(log, udpPort, udpPort, ticks)
    {
    }
    // The endpoint binds `localPort` (0: a free one) and talks to the configuration port.
    DeviceServerSpeedControl(LogPane* log, std::uint16_t udpPort, std::uint16_t localPort, TickSource& ticks)
        : log_(log), udpPort_(udpPort), localPort_(localPort), ticks_(ticks)
    {
    }

    void SwitchSerialSpeed(SpeedIndex speed, const QString& serverAddress) override
    {
        ConfigureSerialSpeed(speed, serverAddress);
    }

    // One UDP exchange: query the setup record, write it back with the speed code of
    // `speed`. 1 when the device server answered the query.
    int ConfigureSerialSpeed(SpeedIndex speed, const QString& address);

private:
    LogPane* log_;
    std::uint16_t udpPort_;
    std::uint16_t localPort_;
    TickSource& ticks_;
};

}  // namespace kx4
