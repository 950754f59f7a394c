#pragma once

#include "SpeedIndex.h"

#include <QString>

#include <functional>

namespace kx4 {

// What became of one speed switch.
enum class SpeedSwitchResult {
    Switched,    // the device server answered the setup query and the record went back
    Unanswered,  // no answer to the setup query: nothing was written, the speed is unknown
    NotWritten,  // answered, but the write was withheld (the device server is not ours to change)
};

// Switches the device server's serial speed (implemented over UDP by the network
// setup layer). The controller drops its link before asking.
class SerialSpeedControl {
public:
    // Asked once the setup record is in, right before the setup write: false withholds it.
    using WriteGate = std::function<bool()>;

    virtual ~SerialSpeedControl() = default;
    virtual SpeedSwitchResult SwitchSerialSpeed(SpeedIndex speed, const QString& serverAddress,
                                                const WriteGate& mayWrite) = 0;
};

}  // namespace kx4
