#pragma once
// Everything of one simulated device that lives on the device thread: device server, serial line and
// R/W, wired together. The facade reaches it through queued calls; log and received bytes are
// guarded by a mutex so they can be read from any thread at any time.

#include "DeviceContext.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kx4sim {

class DeviceServer;
class ReaderWriter;
class SerialLine;

class DeviceCore : public QObject, private DeviceLink {
public:
    DeviceCore(const DeviceConfig &config, Faults &faults, std::function<void(const QString &)> sink);
    ~DeviceCore() override;

    // Device thread only.
    bool start();
    Snapshot snapshot() const;
    Counters counters() const { return counters_; }
    void setFlash(const QByteArray &window);
    quint16 tcpPort() const;
    quint16 udpPort() const;

    // Any thread.
    QStringList log() const;
    QByteArray receivedBytes() const;
    void clearReceivedBytes();

private:
    // DeviceLink
    void transmit(const QByteArray &bytes, milliseconds processing, milliseconds delay) override;
    void setBaud(int baud) override;
    void closeLinkAfterPending() override;
    void after(milliseconds delay, std::function<void()> action) override;
    void log(const QString &line) override;

    const DeviceConfig &config_;
    Faults &faults_;
    Counters counters_;
    std::function<void(const QString &)> sink_;
    std::unique_ptr<SerialLine> line_;
    std::unique_ptr<DeviceServer> server_;
    std::unique_ptr<ReaderWriter> rw_;
    mutable QMutex mutex_;
    QStringList log_;
    QByteArray received_;
};

}  // namespace kx4sim
