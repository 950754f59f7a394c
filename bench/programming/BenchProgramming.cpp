// Programs the embedded image into the simulated reader/writer with real serial
// timing at 115200 bit/s and compares the programming phase's wall time with the
// serial wire time of the same bytes (both directions, 10 bits per byte) plus the
// simulated flash time. One packet is in flight at a time, so the ratio shows the
// idle time the tool adds between an acknowledgement and the next packet; the
// lines before it split that idle time per unit into the tool's own turnaround
// (stamped around its socket calls), the simulated line's lateness against its
// schedule, and the rest (loopback TCP and the wake-ups on both sides).
#include "BenchTiming.h"
#include "BootProtocol.h"
#include "BootSetup.h"
#include "DeviceServerSpeedControl.h"
#include "EmbeddedResources.h"
#include "EventWait.h"
#include "FlashOperations.h"
#include "LogPane.h"
#include "RwCommands.h"
#include "TFlashWrRXCont.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace kx4;

constexpr int kLineBitRate = 115200;
constexpr int kBitsPerByte = 10;
constexpr SpeedIndex kBootEntrySpeed = SpeedIndex::Bps19200;

class NullLogPane : public LogPane {
public:
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString&) override {}
};

int Fail(const char* step)
{
    std::fprintf(stderr, "bench-programming: %s failed\n", step);
    return 1;
}

int Run()
{
    kx4sim::DeviceConfig config;
    config.address = QHostAddress(QStringLiteral("127.0.0.7"));
    config.tcpPort = 0;
    config.udpPort = 0;
    config.mcu = kx4sim::Mcu::RX231;
    config.rwBaud = kLineBitRate;
    config.serverBaud = kLineBitRate;
    config.realTiming = true;
    kx4sim::SimulatedDevice device(config);
    if (!device.start()) {
        return Fail("starting the simulated device");
    }

    NullLogPane pane;
    TFlashWrRXCont controller(nullptr, &pane, McuSettings{},
                              {.display = {.fDispDebugInfo = 0, .fDispTxInfo = 0, .fDispRecInfo = 0}});
    DeviceServerSpeedControl speedControl(&pane, device.udpPort(), controller.Ticks());
    controller.SetSpeedControl(&speedControl);
    tagTCPIPPara target;
    target.IPAddress = config.address.toString();
    target.ClientPort = device.tcpPort();
    controller.SetLinkTarget(target);
    kx4bench::TurnaroundProbe probe(4096);
    controller.SetProbe(&probe);

    const QByteArray image = EmbeddedFirmwareImage();
    controller.Image().WriteAt(
        0, std::span(reinterpret_cast<const std::uint8_t*>(image.constData()), static_cast<std::size_t>(image.size())));
    controller.Image().SetImageLoaded(true);

    BootProtocol protocol(controller, controller.Image());
    BootSetup setup(protocol, controller.MutableSettings(), controller.Keys());
    FlashOperations flash(protocol);

    if (controller.OpenLink() != 1 || RwCommands(controller, controller.Keys()).EnterBootMode() != 1) {
        return Fail("program-mode entry");
    }
    Pause(config.times.bootEntry);
    controller.SetLinkSpeed(kBootEntrySpeed);
    if (controller.OpenLink() != 1 || !setup.SetupBootMode() || !setup.CheckIdCode(true)) {
        return Fail("boot-mode set-up");
    }
    if (!flash.EraseUserArea(nullptr, true)) {
        return Fail("erase");
    }

    device.clearReceivedBytes();
    const kx4sim::Counters before = device.counters();
    const int unitsBefore = before.programmedUnits;
    probe.SetCounting(true);
    QElapsedTimer clock;
    clock.start();
    const bool programmed = flash.ProgramUserArea(nullptr, true);
    const qint64 wallNs = clock.nsecsElapsed();
    probe.SetCounting(false);
    const kx4sim::Counters after = device.counters();
    if (!programmed) {
        return Fail("programming");
    }
    if (!flash.CheckImageCrc()) {
        return Fail("CRC check");
    }

    const int units = after.programmedUnits - unitsBefore;
    const qint64 sentBytes = device.receivedBytes().size();
    // One acknowledgement byte for the selection, each unit and the end of programming.
    const qint64 replyBytes = units + 2;
    const double wireMs = static_cast<double>((sentBytes + replyBytes) * kBitsPerByte) * 1000.0 / kLineBitRate;
    const double flashMs = static_cast<double>(units) * static_cast<double>(config.times.programUnit.count());
    const double wallMs = static_cast<double>(wallNs) / 1e6;

    std::printf("units programmed      %d\n", units);
    std::printf("bytes to the device   %lld\n", static_cast<long long>(sentBytes));
    std::printf("bytes from the device %lld\n", static_cast<long long>(replyBytes));
    std::printf("wire time             %.1f ms\n", wireMs);
    std::printf("simulated flash time  %.1f ms\n", flashMs);
    std::printf("programming wall time %.1f ms\n", wallMs);
    probe.Print();
    const kx4bench::PacingError pacing = kx4bench::PacingError::Between(before, after);
    pacing.Print();
    // Beyond wire and flash, per unit: the tool's turnaround, the line's lateness
    // (a unit and its acknowledgement are two deliveries), and what is left.
    const double perUnit = units > 0 ? 1.0 / units : 0.0;
    const double overMs = wallMs - wireMs - flashMs;
    const double toolMs = probe.TotalMs();
    std::printf(
        "per unit beyond wire and flash %.3f ms = tool %.3f + simulator pacing %.3f + loopback and wake-ups "
        "%.3f\n",
        overMs * perUnit, toolMs * perUnit, pacing.totalMs * perUnit, (overMs - toolMs - pacing.totalMs) * perUnit);
    std::printf("ratio without the tool's turnaround %.3f\n", (wallMs - toolMs) / (wireMs + flashMs));
    std::printf("ratio without the simulator's lateness %.3f\n", (wallMs - pacing.totalMs) / (wireMs + flashMs));
    std::printf("ratio %.3f\n", wallMs / (wireMs + flashMs));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Run();
}
