#include "EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace kx4 {
namespace {

std::atomic<std::int64_t> g_pausedMs{0};

}  // namespace

EventWait::EventWait()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &loop_, &QEventLoop::quit);
}

void EventWait::Sleep()
{
    timer_.start(Timing().pollInterval);
    loop_.exec();
    timer_.stop();
}

bool EventWait::Until(const std::function<bool()>& ready, const Deadline& deadline, const std::function<bool()>& stop)
{
    for (;;) {
        QCoreApplication::processEvents();
        if (ready()) {
            return true;
        }
        if (deadline.Expired() || (stop && stop())) {
            return false;
        }
        Sleep();
    }
}

void Pause(Millis duration)
{
    if (duration.count() <= 0) {
        return;
    }
    g_pausedMs += duration.count();
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QThread::msleep(static_cast<unsigned long>(duration.count()));
        return;
    }
    // A timer may fire a little early; the pause never ends before its length.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (qint64 left = duration.count(); left > 0; left = duration.count() - clock.elapsed()) {
        timer.start(static_cast<int>(left));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

Millis PausedTotal()
{
    return Millis{g_pausedMs.load()};
}

}  // namespace kx4
