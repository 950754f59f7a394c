/*
 * Implements EventWait's loop of processing events, testing, and sleeping, using a private event
 * loop and a single-shot timer that WakeOn signals can quit early. Pause blocks for a fixed
 * length: it sleeps in slices when called off the main thread and runs a nested event loop on it.
 * Both watch a CancelToken. Each pause adds the time it ran to a process-wide counter that
 * PausedTotal reads.
 */
#include "EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace kx4 {
namespace {

// Atomic because Pause may run on threads other than the main one.
std::atomic<std::int64_t> g_pausedMs{0};

}  // namespace

EventWait::EventWait()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    // A timeout quits the loop, so a Sleep without a wake-up lasts one poll interval.
    QObject::connect(&timer_, &QTimer::timeout, &loop_, &QEventLoop::quit);
}

void EventWait::Sleep()
{
    timer_.start(Timing().pollInterval);
    loop_.exec();
    timer_.stop();
}

void EventWait::StopOn(const CancelToken* cancel)
{
    cancel_ = cancel;
    if (cancel_ != nullptr) {
        WakeOn(cancel_, &CancelToken::Cancelled);
    }
}

bool EventWait::Until(const std::function<bool()>& ready, const Deadline& deadline, const std::function<bool()>& stop)
{
    for (;;) {
        // Events are processed first, so bytes that already arrived are counted before ready() is
        // asked.
        QCoreApplication::processEvents();
        // Ready is tested before the deadline, so a reply that is complete just as the deadline
        // passes still succeeds.
        if (ready()) {
            return true;
        }
        if (deadline.Expired() || (stop && stop()) || IsCancelled(cancel_)) {
            return false;
        }
        Sleep();
    }
}

bool Pause(Millis duration, const CancelToken* cancel)
{
    if (duration.count() <= 0) {
        // No wait; the result is false only if the token is already set.
        return !IsCancelled(cancel);
    }
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return duration.count() - clock.elapsed(); };
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // In slices, so that a cancel from another thread ends the pause.
        while (left() > 0 && !IsCancelled(cancel)) {
            QThread::msleep(static_cast<unsigned long>(std::min(left(), qint64{Timing().pollInterval.count()})));
        }
    } else {
        // A timer may fire a little early; the pause never ends before its length.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (cancel != nullptr) {
            QObject::connect(cancel, &CancelToken::Cancelled, &loop, &QEventLoop::quit);
        }
        // Each pass re-arms the timer with the time still left, so a timer that fires early leads
        // to another short pass.
        while (left() > 0 && !IsCancelled(cancel)) {
            timer.start(static_cast<int>(left()));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    const bool completed = !IsCancelled(cancel);
    // A 100 ms pause cancelled after 40 ms adds 40; one that completes adds the full 100 even if
    // it overran.
    g_pausedMs += completed ? duration.count() : std::min(clock.elapsed(), qint64{duration.count()});
    return completed;
}

Millis PausedTotal()
{
    return Millis{g_pausedMs.load()};
}

}  // namespace kx4
