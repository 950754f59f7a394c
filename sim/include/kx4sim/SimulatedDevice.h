#pragma once
// The simulated device as a whole: device server (TCP pass-through + UDP configuration), serial line,
// R/W firmware and RX boot program. It runs in a thread of its own with its own event loop, so a test
// can drive it with blocking sockets from its main thread. Every member is thread-safe.

#include <kx4sim/DeviceConfig.h>
#include <kx4sim/Faults.h>
#include <kx4sim/Snapshot.h>

#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace kx4sim {

class DeviceCore;

class SimulatedDevice {
public:
    explicit SimulatedDevice(DeviceConfig config);
    ~SimulatedDevice();  // stops the device and its thread
    SimulatedDevice(const SimulatedDevice &) = delete;
    SimulatedDevice &operator=(const SimulatedDevice &) = delete;

    // Binds TCP and UDP and starts answering; blocks until listening. False if a port cannot be bound.
    bool start();
    quint16 tcpPort() const;
    quint16 udpPort() const;
    const DeviceConfig &config() const { return config_; }

    Faults &faults() { return faults_; }
    Snapshot snapshot() const;
    Counters counters() const;         // the counters alone: no copy of the flash (cheap enough between phases)
    QStringList log() const;           // one line per exchange, as kx4sim prints them
    QByteArray receivedBytes() const;  // every byte received over TCP since start, unaltered
    void clearReceivedBytes();
    void setFlash(const QByteArray &window);  // replace the user area (262144 bytes)
    // Called on the device thread for every log line (kx4sim prints them). Set before start().
    void setLogSink(std::function<void(const QString &)> sink);

private:
    DeviceConfig config_;
    Faults faults_;
    std::unique_ptr<QThread> thread_;
    QObject *anchor_ = nullptr;   // lives in thread_
    DeviceCore *core_ = nullptr;  // lives in thread_
    bool listening_ = false;
    std::function<void(const QString &)> sink_;
};

}  // namespace kx4sim
