/*
 * Carries bytes between the host and the simulated device, optionally paced like a real serial
 * line. fromHost and fromDevice apply garbling and fault settings. They either deliver at once,
 * when there is no real timing and nothing is queued, or queue the bytes with a due time after the
 * earlier bytes in that direction. after queues timed actions. arm points one timer, a timerfd on
 * Linux or a QTimer otherwise, at the earliest front of the three queues. pump delivers whatever
 * is due and rearms.
 */
#include "SerialLine.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace kx4sim {

namespace {
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr char kFloodByte = static_cast<char>(0xEE);
}  // namespace

// For example, 0x02 gives (2 * 7 + 3) % 15 = 2, which yields 0xF2.
quint8 garbledByte(quint8 byte)
{
    // A deterministic stand-in for what a UART at the wrong speed assembles: 0xF0..0xFE only.
    return static_cast<quint8>(0xF0 + (byte * 7 + 3) % 15);
}

SerialLine::SerialLine(bool realTiming, Faults &faults, Counters &counters, QObject *parent)
    : QObject(parent), realTiming_(realTiming), faults_(faults), counters_(counters)
{
    // The timer is single-shot because arm restarts it for each new earliest due time.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
#ifdef Q_OS_LINUX
    // Qt's timers count whole milliseconds: a byte due 0.1 ms from now would come up to a millisecond
    // late, and a 256-byte unit and its acknowledgement each pay that. A timerfd wakes on time.
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0) {
        auto *notifier = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            // Reading clears the descriptor's readable state, so the notifier does not fire again
            // for the same expiry.
            if (::read(timerFd_, &expirations, sizeof expirations) < 0) {
                // Nothing to take: a stale wake-up; pump() finds nothing due.
            }
            pump();
        });
    }
#endif
}

SerialLine::~SerialLine()
{
#ifdef Q_OS_LINUX
    if (timerFd_ >= 0)
        ::close(timerFd_);
#endif
}

qint64 SerialLine::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 SerialLine::wireNs(qsizetype bytes, int baud) const
{
    if (!realTiming_ || baud <= 0)
        return 0;
    // At 10 bits per byte, 256 bytes at 19200 bit/s take 256 * 10 * 1e9 / 19200 = 133,333,333 ns.
    return bytes * kBitsPerByte * 1'000'000'000LL / baud;
}

QByteArray SerialLine::crossToDevice(QByteArray bytes)
{
    // Any speed mismatch garbles the whole chunk, with no partial match.
    if (serverBaud_ != deviceBaud_) {
        for (char &c : bytes)
            c = static_cast<char>(garbledByte(static_cast<quint8>(c)));
        counters_.garbledBytes += bytes.size();
    }
    return bytes;
}

QByteArray SerialLine::crossToHost(QByteArray bytes)
{
    if (serverBaud_ != deviceBaud_) {
        for (char &c : bytes)
            c = static_cast<char>(garbledByte(static_cast<quint8>(c)));
        counters_.garbledBytes += bytes.size();
    }
    const FaultSettings faults = faults_.get();
    // Drop and garble faults are consumed per byte, and a dropped byte also skips the garble
    // check.
    if (faults.garbleReplyBytes > 0 || faults.dropReplyBytes > 0) {
        QByteArray kept;
        for (char c : bytes) {
            if (faults_.consume(&FaultSettings::dropReplyBytes))
                continue;
            if (faults_.consume(&FaultSettings::garbleReplyBytes))
                c = static_cast<char>(garbledByte(static_cast<quint8>(c)));
            kept.append(c);
        }
        bytes = kept;
    }
    // The whole flood setting is taken at once and placed in front of the reply.
    if (const int flood = faults_.takeAll(&FaultSettings::floodBytes); flood > 0)
        bytes.prepend(QByteArray(flood, kFloodByte));
    return bytes;
}

void SerialLine::fromHost(const QByteArray &incoming)
{
    QByteArray bytes = incoming;
    // Dropped incoming bytes never reach the line and never count as wire time.
    if (faults_.get().dropIncomingBytes > 0) {
        QByteArray kept;
        for (char c : bytes)
            if (!faults_.consume(&FaultSettings::dropIncomingBytes))
                kept.append(c);
        bytes = kept;
    }
    if (bytes.isEmpty())
        return;
    const qint64 now = nowNs();
    // Immediate delivery is allowed only when nothing is queued, so bytes never overtake earlier
    // ones.
    if (!realTiming_ && toDeviceQueue_.empty()) {
        if (toDevice)
            toDevice(crossToDevice(bytes));
        return;
    }
    const qint64 wire = wireNs(bytes.size(), serverBaud_);
    counters_.wireNs += wire;
    // The host line stays busy until the previous chunk has finished, and this chunk ends its own
    // wire time later.
    hostLineFreeNs_ = std::max(now, hostLineFreeNs_) + wire;
    enqueue(toDeviceQueue_, {hostLineFreeNs_, bytes, {}});
}

void SerialLine::fromDevice(const QByteArray &bytes, std::chrono::milliseconds processing,
                            std::chrono::milliseconds delay)
{
    const QByteArray crossed = crossToHost(bytes);
    const qint64 now = nowNs();
    // Processing time counts only with real timing, while the fault delay applies either way.
    const qint64 ready = now + (realTiming_ ? processing.count() * 1'000'000LL : 0) + delay.count() * 1'000'000LL;
    if (!realTiming_ && ready <= now && toHostQueue_.empty()) {
        if (toHost)
            toHost(crossed);
        return;
    }
    const qint64 wire = wireNs(crossed.size(), deviceBaud_);
    counters_.wireNs += wire;
    if (realTiming_)
        counters_.processingNs += processing.count() * 1'000'000LL;
    // Transmission starts at ready or when the previous reply has finished, whichever is later.
    deviceLineFreeNs_ = std::max(ready, deviceLineFreeNs_) + wire;
    enqueue(toHostQueue_, {deviceLineFreeNs_, crossed, {}});
}

void SerialLine::closeAfterPending()
{
    if (toHostQueue_.empty()) {
        if (closeLink)
            closeLink();
        return;
    }
    // The close action takes the last reply's due time and is queued behind it, so the link closes
    // after the last byte.
    enqueue(toHostQueue_, {toHostQueue_.back().dueNs, {}, [this] {
                               if (closeLink)
                                   closeLink();
                           }});
}

void SerialLine::dropPendingToHost()
{
    // The timer stays armed. The next pump finds nothing due in this queue and rearms.
    toHostQueue_.clear();
}

void SerialLine::after(std::chrono::milliseconds delay, std::function<void()> action)
{
    Pending item{nowNs() + delay.count() * 1'000'000LL, {}, std::move(action)};
    // upper_bound places the new item after every item with an equal due time, so timers with the
    // same due time run in the order they were added.
    auto at = std::upper_bound(timers_.begin(), timers_.end(), item.dueNs,
                               [](qint64 due, const Pending &p) { return due < p.dueNs; });
    timers_.insert(at, std::move(item));
    arm();
}

void SerialLine::enqueue(std::deque<Pending> &queue, Pending item)
{
    if (!queue.empty())
        item.dueNs = std::max(item.dueNs, queue.back().dueNs);  // never overtake
    queue.push_back(std::move(item));
    arm();
}

void SerialLine::arm()
{
    // -1 means nothing is pending, and it disarms the timer.
    qint64 next = -1;
    for (const std::deque<Pending> *queue : {&toHostQueue_, &toDeviceQueue_, &timers_})
        if (!queue->empty() && (next < 0 || queue->front().dueNs < next))
            next = queue->front().dueNs;
    armAt(next);
}

void SerialLine::armAt(qint64 dueNs)
{
#ifdef Q_OS_LINUX
    if (timerFd_ >= 0) {
        // An absolute time already past fires at once; zero would disarm.
        itimerspec dueAt{};
        if (dueNs >= 0) {
            const qint64 at = std::max<qint64>(dueNs, 1);
            dueAt.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
            dueAt.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
        }
        ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &dueAt, nullptr);
        return;
    }
#endif
    if (dueNs < 0) {
        timer_.stop();
        return;
    }
    const qint64 waitNs = std::max<qint64>(0, dueNs - nowNs());
    // The wait is rounded up to whole milliseconds, so a byte due in 0.1 ms waits 1 ms.
    timer_.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
}

void SerialLine::countPacing(qint64 dueNs, qint64 deliveredNs)
{
    if (!realTiming_)
        return;
    // Early deliveries count as zero lateness.
    const qint64 late = std::max<qint64>(0, deliveredNs - dueNs);
    ++counters_.pacedDeliveries;
    counters_.pacingLateNs += late;
    counters_.pacingLateMaxNs = std::max(counters_.pacingLateMaxNs, late);
    const auto last = static_cast<qint64>(counters_.pacingLateHistogram.size()) - 1;
    // Lateness beyond the last bucket lands in the last bucket.
    ++counters_.pacingLateHistogram[static_cast<std::size_t>(std::min(late / Counters::kPacingBucketNs, last))];
}

void SerialLine::pump()
{
    // The loop repeats until a pass delivers nothing, taking at most one item per queue per pass.
    // Items enqueued by callbacks are picked up in a later pass if they are due.
    for (bool progressed = true; progressed;) {
        progressed = false;
        const qint64 now = nowNs();
        if (!toDeviceQueue_.empty() && toDeviceQueue_.front().dueNs <= now) {
            Pending item = std::move(toDeviceQueue_.front());
            toDeviceQueue_.pop_front();
            countPacing(item.dueNs, now);
            if (toDevice)
                toDevice(crossToDevice(item.bytes));  // speeds compared as the last bit arrives
            progressed = true;
        }
        if (!toHostQueue_.empty() && toHostQueue_.front().dueNs <= now) {
            Pending item = std::move(toHostQueue_.front());
            toHostQueue_.pop_front();
            // Action items, such as the close after pending replies, are not counted as paced
            // deliveries.
            if (item.action) {
                item.action();
            } else {
                countPacing(item.dueNs, now);
                if (toHost)
                    toHost(item.bytes);
            }
            progressed = true;
        }
        if (!timers_.empty() && timers_.front().dueNs <= now) {
            Pending item = std::move(timers_.front());
            timers_.pop_front();
            item.action();
            progressed = true;
        }
    }
    // This rearms for whatever is now earliest, including items queued by the callbacks.
    arm();
}

}  // namespace kx4sim
