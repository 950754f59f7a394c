// The whole job (detection, update, settings restore) against the simulated device
// with real serial timing. Prints the wall time against what the job cannot avoid:
// the pauses the protocols mandate, the bytes' time on the serial line and the
// device's own processing. The last line is "ratio <wall / unavoidable>".
#include "EventWait.h"
#include "FixedTargetPrompts.h"
#include "TFlashWrRXCont.h"
#include "ToolSession.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace kx4;

class NullPane final : public LogPane {
public:
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString&) override {}
};

class NullView final : public SilentUpdateView {
public:
    void ProcessEvents() override { QCoreApplication::processEvents(); }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    kx4sim::DeviceConfig config;
    config.address = QHostAddress(QStringLiteral("127.0.0.4"));
    config.tcpPort = 0;
    config.udpPort = 0;
    config.rwBaud = 19200;  // found on the first try: no probe time-outs in the job
    config.realTiming = true;
    kx4sim::SimulatedDevice device(config);
    if (!device.start()) {
        std::fprintf(stderr, "bench-update: cannot start the simulated device\n");
        return 1;
    }

    AppSettings settings;
    settings.network.udpPort = device.udpPort();
    // The job keeps the simulated R/W's settings in a backup file, as it would a real
    // one's; not in the user's data folder.
    QTemporaryDir backups;
    settings.backup.folder = backups.path();
    NullPane pane;
    SilentPrompts prompts;
    FixedTargetPrompts detection(config.address.toString(), device.tcpPort());
    NullView view;
    ToolSession session(settings, {&pane, &prompts, &detection, &view});
    session.LoadEmbeddedImage();

    const Millis pausedBefore = PausedTotal();
    QElapsedTimer wall;
    wall.start();
    session.CheckReaderWriter();
    const bool ok = session.UpdateCommand();
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    const double pausedMs = static_cast<double>((PausedTotal() - pausedBefore).count());

    const kx4sim::Snapshot snapshot = device.snapshot();
    const double wireMs = static_cast<double>(snapshot.counters.wireNs) / 1e6;
    // The boot-program start and the firmware restart happen inside the tool's
    // ResWaitTime pauses; count that time once.
    const double hiddenMs = static_cast<double>(snapshot.counters.bootEntries * config.times.bootEntry.count() +
                                                snapshot.counters.restarts * config.times.restart.count());
    const double processingMs = static_cast<double>(snapshot.counters.processingNs) / 1e6 - hiddenMs;
    const double unavoidableMs = pausedMs + wireMs + processingMs;

    std::printf("update %s, %d units programmed\n", ok ? "OK" : "NG", snapshot.counters.programmedUnits);
    std::printf("wall time        %10.1f ms\n", wallMs);
    std::printf("mandated pauses  %10.1f ms\n", pausedMs);
    std::printf("serial wire time %10.1f ms\n", wireMs);
    std::printf("device processing%10.1f ms\n", processingMs);
    std::printf("ratio %.3f\n", wallMs / unavoidableMs);
    return ok ? 0 : 1;
}
