/*
 * Runs a DeviceCore on its own QThread and lets callers on other threads reach it. start creates
 * the thread and moves an anchor QObject onto it, then builds and starts the core there through a
 * blocking queued call and copies the core's ports back into the config. snapshot, counters and
 * setFlash go through runOn, so they run on the device thread while the caller waits. The
 * destructor deletes the core and the anchor on that thread before stopping it.
 */
#include <kx4sim/SimulatedDevice.h>

#include "DeviceCore.h"

#include <QMetaObject>
#include <QThread>

namespace kx4sim {

namespace {

// Runs fn on the object's thread and waits for it.
template <typename Fn>
void runOn(QObject *object, Fn &&fn)
{
    // Already on the object's thread, the call is made directly, because a blocking queued call to
    // one's own thread would wait on itself forever.
    if (QThread::currentThread() == object->thread())
        fn();
    else
        QMetaObject::invokeMethod(object, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

}  // namespace

SimulatedDevice::SimulatedDevice(DeviceConfig config) : config_(std::move(config)) {}

SimulatedDevice::~SimulatedDevice()
{
    // start never ran, so there is no thread, core or anchor to tear down.
    if (!thread_)
        return;
    // The lambda works on these copies; the members are cleared first so that later calls such as
    // snapshot() see no core.
    DeviceCore *core = core_;
    QObject *anchor = anchor_;
    core_ = nullptr;
    anchor_ = nullptr;
    // Both objects live on the device thread, so they are deleted there; the blocking call makes
    // sure they are gone before the thread is told to quit.
    QMetaObject::invokeMethod(
        anchor,
        [core, anchor] {
            delete core;
            delete anchor;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool SimulatedDevice::start()
{
    // A second start creates nothing new and repeats the first result.
    if (thread_)
        return listening_;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("kx4sim"));
    anchor_ = new QObject;  // a receiver on the device thread for the calls below
    anchor_->moveToThread(thread_.get());
    thread_->start();
    // Captured by reference, which works because the blocking call returns only after the lambda
    // has run.
    bool listening = false;
    QMetaObject::invokeMethod(
        anchor_,
        [this, &listening] {
            core_ = new DeviceCore(config_, faults_, sink_);
            listening = core_->start();
            if (listening) {
                // The core's ports replace the configured ones, so tcpPort() and udpPort() report
                // what it actually opened.
                config_.tcpPort = core_->tcpPort();
                config_.udpPort = core_->udpPort();
            }
        },
        Qt::BlockingQueuedConnection);
    listening_ = listening;
    return listening;
}

quint16 SimulatedDevice::tcpPort() const
{
    return config_.tcpPort;
}
quint16 SimulatedDevice::udpPort() const
{
    return config_.udpPort;
}

Snapshot SimulatedDevice::snapshot() const
{
    Snapshot s;
    // Before start there is no core, so a default Snapshot is returned.
    if (core_)
        runOn(core_, [&] { s = core_->snapshot(); });
    return s;
}

Counters SimulatedDevice::counters() const
{
    Counters c;
    if (core_)
        runOn(core_, [&] { c = core_->counters(); });
    return c;
}

QStringList SimulatedDevice::log() const
{
    return core_ ? core_->log() : QStringList{};
}
QByteArray SimulatedDevice::receivedBytes() const
{
    return core_ ? core_->receivedBytes() : QByteArray{};
}

void SimulatedDevice::clearReceivedBytes()
{
    if (core_)
        core_->clearReceivedBytes();
}

void SimulatedDevice::setFlash(const QByteArray &window)
{
    if (core_)
        runOn(core_, [&] { core_->setFlash(window); });
    else
        config_.flash = window;
}

void SimulatedDevice::setLogSink(std::function<void(const QString &)> sink)
{
    sink_ = std::move(sink);
}

}  // namespace kx4sim
