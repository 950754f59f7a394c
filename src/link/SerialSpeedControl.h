#pragma once

#include "SpeedIndex.h"

#include <QString>

namespace kx4 {

// Switches the device server's serial speed (implemented over UDP by the network
// setup layer). The controller drops its link before asking.
class SerialSpeedControl {
public:
    virtual ~SerialSpeedControl() = default;
    virtual void SwitchSerialSpeed(SpeedIndex speed, const QString& serverAddress) = 0;
};

}  // namespace kx4
