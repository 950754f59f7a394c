#pragma once
// Where a benchmark's time goes: the tool's turnaround, stamped on its own clock
// around its socket calls, and the simulated serial line's pacing against its own
// schedule of 10 bits per byte.
#include "EventWait.h"
#include "LinkProbe.h"

#include <kx4sim/Snapshot.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kx4bench {

// The sample at fraction `q` (0..1) of the sorted samples, nearest rank; 0 for none.
inline double Quantile(std::vector<double> samples, double q)
{
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

// The tool's turnaround: from the last reply bytes taken from the socket to the next
// packet handed to it. A send with no reply before it (the first of an exchange, a
// switch-over) is no turnaround, nor is one with a mandated pause in between (the
// pause is the protocol's, not the tool's). Storage is reserved up front, so the probe adds no
// allocation to the exchange it measures.
class TurnaroundProbe : public kx4::LinkProbe {
public:
    explicit TurnaroundProbe(std::size_t capacity) : capacity_(capacity) { turnaroundsUs_.reserve(capacity); }

    void Received(std::int64_t clockNs, int) override
    {
        lastReceivedNs_ = clockNs;
        pausedAtReceive_ = kx4::PausedTotal();
    }
    void Sending(std::int64_t clockNs, const QByteArray&) override
    {
        if (counting_ && lastReceivedNs_ != 0 && kx4::PausedTotal() == pausedAtReceive_ &&
            turnaroundsUs_.size() < capacity_) {
            const double us = static_cast<double>(clockNs - lastReceivedNs_) / 1e3;
            turnaroundsUs_.push_back(us);
            totalUs_ += us;
        }
        lastReceivedNs_ = 0;
    }
    void Stage(std::int64_t, kx4::LinkStage) override { lastReceivedNs_ = 0; }

    void SetCounting(bool counting) { counting_ = counting; }
    const std::vector<double>& TurnaroundsUs() const { return turnaroundsUs_; }
    double TotalMs() const { return totalUs_ / 1e3; }

    void Print() const
    {
        std::printf(
            "tool turnaround      %zu replies answered: median %.3f ms, p99 %.3f ms, max %.3f ms, total %.1f ms\n",
            turnaroundsUs_.size(), Quantile(turnaroundsUs_, 0.5) / 1e3, Quantile(turnaroundsUs_, 0.99) / 1e3,
            Quantile(turnaroundsUs_, 1.0) / 1e3, TotalMs());
    }

private:
    std::size_t capacity_;
    std::vector<double> turnaroundsUs_;
    double totalUs_ = 0.0;
    std::int64_t lastReceivedNs_ = 0;
    kx4::Millis pausedAtReceive_{0};
    bool counting_ = false;
};

// How late the simulated line delivered bytes against its schedule, between two
// readings of the device's counters.
struct PacingError {
    qint64 deliveries = 0;
    double totalMs = 0.0;
    double meanUs = 0.0;
    double medianUs = 0.0;  // upper edge of the histogram bucket
    double p99Us = 0.0;
    double maxUs = 0.0;

    static PacingError Between(const kx4sim::Counters& before, const kx4sim::Counters& after)
    {
        PacingError e;
        e.deliveries = after.pacedDeliveries - before.pacedDeliveries;
        e.totalMs = static_cast<double>(after.pacingLateNs - before.pacingLateNs) / 1e6;
        e.maxUs = static_cast<double>(after.pacingLateMaxNs) / 1e3;
        if (e.deliveries == 0) {
            return e;
        }
        e.meanUs = e.totalMs * 1e3 / static_cast<double>(e.deliveries);
        const auto bucketUs = static_cast<double>(kx4sim::Counters::kPacingBucketNs) / 1e3;
        qint64 seen = 0;
        for (std::size_t i = 0; i < after.pacingLateHistogram.size(); ++i) {
            const qint64 before_i = seen;
            seen += after.pacingLateHistogram[i] - before.pacingLateHistogram[i];
            const double edge = static_cast<double>(i + 1) * bucketUs;
            if (before_i * 2 < e.deliveries && seen * 2 >= e.deliveries) {
                e.medianUs = edge;
            }
            if (before_i * 100 < e.deliveries * 99 && seen * 100 >= e.deliveries * 99) {
                e.p99Us = edge;
            }
        }
        return e;
    }

    void Print() const
    {
        // The histogram's last bucket is open-ended: a p99 there is "at least" its lower edge.
        constexpr std::size_t kBuckets = std::tuple_size_v<decltype(kx4sim::Counters::pacingLateHistogram)>;
        const double openFromUs = static_cast<double>((kBuckets - 1) * kx4sim::Counters::kPacingBucketNs) / 1e3;
        const bool open = p99Us > openFromUs;
        std::printf(
            "simulator pacing     %lld deliveries late by: mean %.3f ms, median < %.3f ms, p99 %s %.3f ms, "
            "max %.3f ms (whole run), total %.1f ms\n",
            static_cast<long long>(deliveries), meanUs / 1e3, medianUs / 1e3, open ? ">=" : "<",
            (open ? openFromUs : p99Us) / 1e3, maxUs / 1e3, totalMs);
    }
};

}  // namespace kx4bench
