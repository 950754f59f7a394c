#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>

namespace kx4 {

// Moments of the controller's link that a benchmark splits an exchange's time by.
enum class LinkStage {
    SpeedSwitchStarted,  // the device server is asked for another serial speed
    SpeedSwitchEnded,
    ConnectStarted,  // a TCP connect to the device server
    ConnectEnded,
};

// Watches the controller's socket calls on the tool's own clock. Only benchmarks
// install one: without it each socket call costs one null test, nothing is
// stamped, stored or allocated.
class LinkProbe {
public:
    virtual ~LinkProbe() = default;

    // The monotonic clock of every stamp (the same clock QElapsedTimer reads).
    static std::int64_t NowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Just after `count` bytes were taken from the socket.
    virtual void Received(std::int64_t clockNs, int count) = 0;
    // Just before `bytes` are handed to the socket.
    virtual void Sending(std::int64_t clockNs, const QByteArray& bytes) = 0;
    virtual void Stage(std::int64_t clockNs, LinkStage stage) = 0;
};

}  // namespace kx4
