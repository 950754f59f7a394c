// Programs the embedded image into the simulated reader/writer with real serial
// timing at 115200 bit/s and compares the programming phase's wall time with the
// serial wire time of the same bytes (both directions, 10 bits per byte) plus the
// simulated flash time. One packet is in flight at a time, so the ratio shows the
// idle time the tool adds between an acknowledgement and the next packet; the
// lines before it split that idle time per unit into the tool's own turnaround
// (stamped around its socket calls), the simulated line's lateness against its
// schedule, and the rest (loopback TCP and the wake-ups on both sides).
#include "BenchTiming.h"
#include "BootModeRig.h"
#include "EmbeddedResources.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace kx4;

using kx4bench::kBitsPerByte;
using kx4bench::kLineBitRate;

int Fail(const char* step)
{
    std::fprintf(stderr, "bench-programming: %s failed\n", step);
    return 1;
}

int Run()
{
    kx4bench::BootModeRig rig(kx4bench::LineRateDevice());
    if (const char* failed = rig.Start()) {
        return Fail(failed);
    }
    const kx4sim::DeviceConfig& config = rig.device.config();
    kx4sim::SimulatedDevice& device = rig.device;
    FlashOperations& flash = rig.flash;
    kx4bench::TurnaroundProbe probe(4096);
    rig.controller.SetProbe(&probe);

    const QByteArray image = EmbeddedFirmwareImage();
    rig.image.WriteAt(
        0, std::span(reinterpret_cast<const std::uint8_t*>(image.constData()), static_cast<std::size_t>(image.size())));
    rig.image.SetImageLoaded(true);

    if (const char* failed = rig.EnterBootProgram()) {
        return Fail(failed);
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
