#pragma once

#include "CancelToken.h"
#include "Deadline.h"
#include "Timing.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace kx4 {

// The one wait of the tool, for TCP replies and UDP datagrams alike: passes of
// "look at the event queue, test, sleep". A sleep lasts at most the poll interval
// and ends early on a wake-up signal (bytes stored, a datagram, a state change), so
// a reply costs no fixed latency and the window keeps painting.
class EventWait {
public:
    EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    // A signal that ends the current sleep early.
    template <typename Sender, typename Signal>
    void WakeOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &loop_, &QEventLoop::quit);
    }

    // A set token ends the wait at once: its signal ends the sleep and Until returns
    // false. Null: the wait runs to its deadline.
    void StopOn(const CancelToken* cancel);

    // True once `ready` holds; false when the deadline passes, `stop` holds or the
    // token is set first.
    bool Until(const std::function<bool()>& ready, const Deadline& deadline, const std::function<bool()>& stop = {});
    // One sleep: up to the poll interval, ended early by a wake-up.
    void Sleep();

private:
    QEventLoop loop_;
    QTimer timer_;
    const CancelToken* cancel_ = nullptr;
};

// A fixed pause of the protocols (settling times, the gaps of bit-rate matching).
// It keeps its exact length but goes on processing events other than user input,
// so the window repaints and received bytes reach the ring while operator commands
// wait. Without an application object it sleeps. A set token ends it at once (the
// 60 s reset wait must not hold a Ctrl-C); false then.
bool Pause(Millis duration, const CancelToken* cancel = nullptr);
// Sum of every fixed pause taken in this process, as far as each ran (benchmarks
// weigh the wall time of a job against the pauses the protocols mandate).
Millis PausedTotal();

}  // namespace kx4
