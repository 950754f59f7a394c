// Reads the whole user area (the embedded image's size) from the simulated
// reader/writer with real serial timing at 115200 bit/s and compares the read's
// wall time with the serial wire time: of the flash bytes alone, and of every
// byte the read puts on the line (requests, reply headers and checksums). One
// memory read is in flight at a time, so the second ratio shows the idle time the
// tool adds between a reply and the next request.
#include "BootModeRig.h"
#include "EmbeddedResources.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace kx4;

using kx4bench::kBitsPerByte;
using kx4bench::kLineBitRate;

constexpr qint64 kReplyOverheadBytes = 6;  // code, four-byte size, checksum

int Fail(const char* step)
{
    std::fprintf(stderr, "bench-readflash: %s failed\n", step);
    return 1;
}

double WireMs(qint64 bytes)
{
    return static_cast<double>(bytes * kBitsPerByte) * 1000.0 / kLineBitRate;
}

int Run()
{
    const QByteArray embedded = EmbeddedFirmwareImage();
    kx4sim::DeviceConfig config = kx4bench::LineRateDevice();
    config.flash = embedded;
    kx4bench::BootModeRig rig(config);
    if (const char* failed = rig.Start()) {
        return Fail(failed);
    }
    kx4sim::SimulatedDevice& device = rig.device;
    FlashOperations& flash = rig.flash;
    if (const char* failed = rig.EnterBootProgram()) {
        return Fail(failed);
    }

    device.clearReceivedBytes();
    const int readsBefore = device.snapshot().counters.memoryReads;
    QElapsedTimer clock;
    clock.start();
    const FlashReadResult read = flash.ReadUserArea(nullptr);
    const qint64 wallNs = clock.nsecsElapsed();
    if (!read.Ok()) {
        return Fail("reading the user area");
    }
    if (read.bytes.size() != static_cast<std::size_t>(embedded.size()) ||
        !std::equal(read.bytes.begin(), read.bytes.end(),
                    reinterpret_cast<const std::uint8_t*>(embedded.constData()))) {
        return Fail("comparing the read with the device's flash");
    }
    const int reads = device.snapshot().counters.memoryReads - readsBefore;
    const auto dataBytes = static_cast<qint64>(read.bytes.size());
    const qint64 sentBytes = device.receivedBytes().size();
    flash.RestartReader();
    const qint64 replyBytes = dataBytes + reads * kReplyOverheadBytes;
    const double dataWireMs = WireMs(dataBytes);
    const double allWireMs = WireMs(sentBytes + replyBytes);
    const double wallMs = static_cast<double>(wallNs) / 1e6;

    std::printf("memory reads              %d\n", reads);
    std::printf("flash bytes read          %lld\n", static_cast<long long>(dataBytes));
    std::printf("bytes to the device       %lld\n", static_cast<long long>(sentBytes));
    std::printf("bytes from the device     %lld\n", static_cast<long long>(replyBytes));
    std::printf("wire time, flash bytes    %.1f ms\n", dataWireMs);
    std::printf("wire time, all bytes      %.1f ms\n", allWireMs);
    std::printf("read wall time            %.1f ms\n", wallMs);
    std::printf("ratio to flash wire time  %.3f\n", wallMs / dataWireMs);
    std::printf("ratio to all wire time    %.3f\n", wallMs / allWireMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Run();
}
