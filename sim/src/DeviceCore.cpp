/*
 * Builds one simulated device from a serial line, a device server and the R/W, and routes bytes
 * between them. The server hands client bytes to the line, and the line's toDevice passes them to
 * the R/W. The R/W answers through the DeviceLink methods here, which feed the line, and the
 * line's toHost writes the bytes back to the TCP client. The line and the server hold counters_ by
 * reference, so snapshot() sees their updates. The log and the copy of client bytes are the state
 * kept behind the mutex.
 */
#include "DeviceCore.h"

#include "DeviceServer.h"
#include "HexText.h"
#include "ReaderWriter.h"
#include "SerialLine.h"

#include <QMutexLocker>

namespace kx4sim {

DeviceCore::DeviceCore(const DeviceConfig &config, Faults &faults, std::function<void(const QString &)> sink)
    : config_(config), faults_(faults), sink_(std::move(sink))
{
    // The line is made first because the server's constructor takes a reference to it.
    line_ = std::make_unique<SerialLine>(config.realTiming, faults, counters_);
    server_ = std::make_unique<DeviceServer>(
        config, faults, counters_, *line_, [this](const QString &line) { log(line); },
        [this](const QByteArray &bytes) {
            // Locked because receivedBytes() and clearReceivedBytes() may run on another thread.
            QMutexLocker lock(&mutex_);
            received_.append(bytes);
        });
    line_->toHost = [this](const QByteArray &bytes) { server_->writeToClient(bytes); };
    line_->closeLink = [this] { server_->closeClient(); };
    // The R/W is created after the line so that its power-on speed reaches the line.
    rw_ = std::make_unique<ReaderWriter>(DeviceContext{config_, *this, faults_, counters_});
    line_->toDevice = [this](const QByteArray &bytes) { rw_->receive(bytes); };
}

DeviceCore::~DeviceCore()
{
    // The line's callbacks are cleared before the server goes, so none of them is left pointing at
    // a member being destroyed.
    line_->toDevice = nullptr;
    line_->toHost = nullptr;
    line_->closeLink = nullptr;
    server_.reset();
}

bool DeviceCore::start()
{
    return server_->listen();
}

quint16 DeviceCore::tcpPort() const
{
    return server_->tcpPort();
}
quint16 DeviceCore::udpPort() const
{
    return server_->udpPort();
}

Snapshot DeviceCore::snapshot() const
{
    Snapshot s;
    s.flash = rw_->flash().userArea();
    s.mode = rw_->mode();
    s.bootStatus = rw_->bootStatus();
    s.deviceBaud = rw_->baud();
    s.serverBaud = server_->activeBaud();
    s.configuredServerBaud = server_->configuredBaud();
    s.setupRecord = server_->setupRecord();
    s.clientConnected = server_->clientConnected();
    s.romVersion = rw_->romVersion();
    s.modelName = rw_->modelName();
    s.eepromWork = rw_->eeprom().work();
    s.eepromFactory = rw_->eeprom().factory();
    s.scanModeInit = rw_->eeprom().lastInitScanMode();
    s.flashCrc = rw_->flash().crc();
    s.eepromSettingsKept = rw_->eeprom().settingsKept(rw_->romVersion());
    s.lastDousaMode = rw_->lastDousaMode;
    s.counters = counters_;
    return s;
}

void DeviceCore::setFlash(const QByteArray &window)
{
    rw_->setFlash(window);
}

QStringList DeviceCore::log() const
{
    QMutexLocker lock(&mutex_);
    return log_;
}

QByteArray DeviceCore::receivedBytes() const
{
    QMutexLocker lock(&mutex_);
    return received_;
}

void DeviceCore::clearReceivedBytes()
{
    QMutexLocker lock(&mutex_);
    received_.clear();
}

void DeviceCore::transmit(const QByteArray &bytes, milliseconds processing, milliseconds delay)
{
    line_->fromDevice(bytes, processing, delay);
}

void DeviceCore::setBaud(int baud)
{
    line_->setDeviceBaud(baud);
}

void DeviceCore::closeLinkAfterPending()
{
    line_->closeAfterPending();
}

void DeviceCore::after(milliseconds delay, std::function<void()> action)
{
    line_->after(delay, std::move(action));
}

void DeviceCore::log(const QString &line)
{
    {
        QMutexLocker lock(&mutex_);
        log_.append(line);
    }
    // The sink runs after the lock is released, so a sink that calls log() does not block on a
    // mutex this call still holds.
    if (sink_)
        sink_(line);
}

}  // namespace kx4sim
