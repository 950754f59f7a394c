// ImageChecksum over the largest window (2 MiB), against a plain byte sum of the
// same buffer as the floor of what any per-byte pass costs.
#include "FirmwareImage.h"

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

kx4::FirmwareImage MakeTwoMegabyteImage()
{
    kx4::FirmwareImage image;
    // Size() depends on the selected device, so the device is selected before ClearImage and
    // before the buffer below is sized from it.
    image.SelectTargetDevice(kx4::kCpuRX231, 18);  // "2M"
    image.ClearImage();
    std::vector<std::uint8_t> data(image.Size());
    // A fixed-seed linear congruential sequence gives every run identical bytes; only the top byte
    // is kept because the low bits of such a sequence repeat with short periods.
    std::uint32_t x = 0x12345678;
    for (auto& b : data) {
        x = x * 1664525U + 1013904223U;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    image.WriteAt(0, data);
    return image;
}

void BM_ImageChecksum2MiB(benchmark::State& state)
{
    const kx4::FirmwareImage image = MakeTwoMegabyteImage();
    for (auto _ : state) {
        // Keeping the result alive stops the compiler from dropping the checksum call.
        benchmark::DoNotOptimize(image.ImageChecksum());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.Size()));
}
BENCHMARK(BM_ImageChecksum2MiB)->Unit(benchmark::kMillisecond);

void BM_ByteSum2MiB(benchmark::State& state)
{
    const kx4::FirmwareImage image = MakeTwoMegabyteImage();
    for (auto _ : state) {
        const auto bytes = image.Bytes();
        // The 0U seed makes the sum an unsigned int, which wraps on overflow instead of
        // overflowing a signed sum.
        benchmark::DoNotOptimize(std::accumulate(bytes.begin(), bytes.end(), 0U));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.Size()));
}
BENCHMARK(BM_ByteSum2MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
