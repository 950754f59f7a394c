// Placeholder until the device core lands: the facade links, but start() reports failure.
#include <kx4sim/SimulatedDevice.h>

#include <QThread>

namespace kx4sim {

SimulatedDevice::SimulatedDevice(DeviceConfig config) : config_(std::move(config)) {}
SimulatedDevice::~SimulatedDevice() = default;
bool SimulatedDevice::start() { return false; }
quint16 SimulatedDevice::tcpPort() const { return config_.tcpPort; }
quint16 SimulatedDevice::udpPort() const { return config_.udpPort; }
Snapshot SimulatedDevice::snapshot() const { return {}; }
QStringList SimulatedDevice::log() const { return {}; }
QByteArray SimulatedDevice::receivedBytes() const { return {}; }
void SimulatedDevice::clearReceivedBytes() {}
void SimulatedDevice::setFlash(const QByteArray &) {}
void SimulatedDevice::setLogSink(std::function<void(const QString &)> sink) { sink_ = std::move(sink); }

}  // namespace kx4sim
