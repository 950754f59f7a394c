#pragma once
// What the R/W (firmware and boot program) sees of its surroundings: the serial line towards the
// device server, a timer, the log, the fault knobs and the counters.

#include <kx4sim/DeviceConfig.h>
#include <kx4sim/Faults.h>
#include <kx4sim/Snapshot.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace kx4sim {

using std::chrono::milliseconds;

class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    // Sends bytes towards the host at the R/W's current speed. processing: the device's own work
    // before the first byte (counts only with real timing); delay: a deliberate lateness (always).
    virtual void transmit(const QByteArray &bytes, milliseconds processing = milliseconds{0},
                          milliseconds delay = milliseconds{0}) = 0;
    // The R/W's UART speed from now on (bytes already handed to transmit keep their speed).
    virtual void setBaud(int baud) = 0;
    // The device server drops the TCP link once everything transmitted so far has gone out.
    virtual void closeLinkAfterPending() = 0;
    virtual void after(milliseconds delay, std::function<void()> action) = 0;
    virtual void log(const QString &line) = 0;
};

struct DeviceContext {
    const DeviceConfig &config;
    DeviceLink &link;
    Faults &faults;
    Counters &counters;
};

}  // namespace kx4sim
