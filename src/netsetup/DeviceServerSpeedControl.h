#pragma once

#include "SerialSpeedControl.h"
#include "SpeedIndex.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kx4 {

class CancelToken;
class LogPane;
class TickSource;

// What a device server's setup record says of its serial speed.
struct SerialSpeedReading {
    bool answered = false;            // the setup query was answered
    std::uint8_t speedCode = 0;       // low nibble of record byte 17
    std::optional<SpeedIndex> speed;  // none for a code no speed has
};

// Switches the device server's serial speed over its UDP configuration endpoint:
// the composition root hands it to the controller, which drops its link first.
class DeviceServerSpeedControl final : public SerialSpeedControl {
public:
    using DebugLog = std::function<void(const QString&)>;

    // A set `cancel` ends the exchange where it stands: no further datagram is sent.
    // `debugLog` shows the datagrams that were ignored (debug display only).
    DeviceServerSpeedControl(LogPane* log, std::uint16_t udpPort, TickSource& ticks,
                             const CancelToken* cancel = nullptr, DebugLog debugLog = {})
        : DeviceServerSpeedControl(log, udpPort, udpPort, ticks, cancel, std::move(debugLog))
    {
    }
    // The endpoint binds `localPort` (0: a free one) and talks to the configuration port.
    DeviceServerSpeedControl(LogPane* log, std::uint16_t udpPort, std::uint16_t localPort, TickSource& ticks,
                             const CancelToken* cancel = nullptr, DebugLog debugLog = {})
        : log_(log),
          udpPort_(udpPort),
          localPort_(localPort),
          ticks_(ticks),
          cancel_(cancel),
          debugLog_(std::move(debugLog))
    {
    }

    // One UDP exchange: query the setup record, ask `mayWrite` (when given), write the
    // record back with the speed code of `speed` and nothing else changed.
    SpeedSwitchResult SwitchSerialSpeed(SpeedIndex speed, const QString& serverAddress,
                                        const WriteGate& mayWrite) override;

    // The same without a gate; 1 when the device server answered the query.
    int ConfigureSerialSpeed(SpeedIndex speed, const QString& address)
    {
        return SwitchSerialSpeed(speed, address, {}) == SpeedSwitchResult::Unanswered ? 0 : 1;
    }

    // The configuration port the setup messages go to.
    std::uint16_t UdpPort() const { return udpPort_; }

    // One setup query, nothing written: the serial speed the device server runs at.
    SerialSpeedReading ReadSerialSpeed(const QString& address);

    // The one debug line a session writes when the configuration port is taken.
    static QString FreePortNotice(std::uint16_t localPort);

private:
    LogPane* log_;
    std::uint16_t udpPort_;
    std::uint16_t localPort_;
    TickSource& ticks_;
    const CancelToken* cancel_;
    DebugLog debugLog_;
    bool freePortNoticeWritten_ = false;
};

}  // namespace kx4
