// The whole job (detection, update, settings restore) against the simulated device
// with real serial timing. Prints the wall time against what the job cannot avoid:
// the pauses the protocols mandate, the bytes' time on the serial line and the
// device's own processing, first per phase of the job (with what lies beyond them
// split into the tool's turnarounds, the simulated line's lateness and the rest:
// loopback TCP, wake-ups, UDP and connects), then in total. The last line is
// "ratio <wall / unavoidable>".
#include "BenchTiming.h"
#include "EventWait.h"
#include "TFlashWrRXCont.h"
#include "ToolSession.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>

namespace {

using namespace kx4;

enum class Phase {
    Detection,
    SpeedSwitches,
    ProgramModeEntry,
    Opening,
    Erase,
    Program,
    Verify,
    Restart,
    Reconnection,
    Restore,
    Count,
};

constexpr std::array<const char*, static_cast<std::size_t>(Phase::Count)> kPhaseNames{
    "detection", "speed switches", "program-mode entry", "opening", "erase", "program",
    "verify",    "restart",        "reconnection",       "restore"};

struct PhaseTimes {
    double wallMs = 0.0;
    double pausedMs = 0.0;
    double wireMs = 0.0;
    double deviceMs = 0.0;
    double toolMs = 0.0;     // the tool's turnarounds
    double simLateMs = 0.0;  // the simulated line's lateness against its schedule
    double Unavoidable() const { return pausedMs + wireMs + deviceMs; }
    void Add(const PhaseTimes& other)
    {
        wallMs += other.wallMs;
        pausedMs += other.pausedMs;
        wireMs += other.wireMs;
        deviceMs += other.deviceMs;
        toolMs += other.toolMs;
        simLateMs += other.simLateMs;
    }
};

// Charges the time between two phase changes to the phase that ran: wall time on
// the tool's clock, the pauses taken, and the device's wire and processing time
// from its counters; of what is beyond those, the tool's turnarounds and the
// simulated line's lateness. Speed switches are a phase of their own wherever
// they happen.
class PhaseClock {
public:
    explicit PhaseClock(const kx4sim::SimulatedDevice& device) : device_(device) { wall_.start(); }
    void Watch(const kx4bench::TurnaroundProbe* probe) { probe_ = probe; }

    void Enter(Phase next)
    {
        const qint64 nowNs = wall_.nsecsElapsed();
        const Millis paused = PausedTotal();
        const kx4sim::Counters counters = device_.counters();
        const double toolMs = probe_ != nullptr ? probe_->TotalMs() : 0.0;
        if (running_) {
            const kx4sim::DeviceConfig& config = device_.config();
            PhaseTimes& t = times_[static_cast<std::size_t>(current_)];
            t.wallMs += static_cast<double>(nowNs - startNs_) / 1e6;
            t.pausedMs += static_cast<double>((paused - startPaused_).count());
            t.wireMs += static_cast<double>(counters.wireNs - start_.wireNs) / 1e6;
            // The boot program's start and the firmware's restart run inside the
            // tool's ResWaitTime pauses; that time counts once, as a pause.
            const double hiddenMs =
                static_cast<double>((counters.bootEntries - start_.bootEntries) * config.times.bootEntry.count() +
                                    (counters.restarts - start_.restarts) * config.times.restart.count());
            t.deviceMs += static_cast<double>(counters.processingNs - start_.processingNs) / 1e6 - hiddenMs;
            t.toolMs += toolMs - startToolMs_;
            t.simLateMs += static_cast<double>(counters.pacingLateNs - start_.pacingLateNs) / 1e6;
        }
        running_ = true;
        current_ = next;
        startNs_ = nowNs;
        startPaused_ = paused;
        start_ = counters;
        startToolMs_ = toolMs;
    }
    void Stop()
    {
        Enter(current_);
        running_ = false;
    }
    Phase Current() const { return current_; }

    void Print() const
    {
        std::printf("%-20s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n", "phase", "wall ms", "pauses", "wire", "device",
                    "beyond", "tool", "sim late", "rest", "ratio");
        PhaseTimes total;
        for (std::size_t i = 0; i < times_.size(); ++i) {
            PrintRow(kPhaseNames[i], times_[i]);
            total.Add(times_[i]);
        }
        PrintRow("all phases", total);
    }

private:
    static void PrintRow(const char* name, const PhaseTimes& t)
    {
        const double unavoidable = t.Unavoidable();
        const double beyond = t.wallMs - unavoidable;
        std::printf("%-20s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.3f\n", name, t.wallMs, t.pausedMs,
                    t.wireMs, t.deviceMs, beyond, t.toolMs, t.simLateMs, beyond - t.toolMs - t.simLateMs,
                    unavoidable > 0 ? t.wallMs / unavoidable : 0.0);
    }

    const kx4sim::SimulatedDevice& device_;
    const kx4bench::TurnaroundProbe* probe_ = nullptr;
    QElapsedTimer wall_;
    std::array<PhaseTimes, static_cast<std::size_t>(Phase::Count)> times_{};
    bool running_ = false;
    Phase current_ = Phase::Detection;
    qint64 startNs_ = 0;
    Millis startPaused_{0};
    kx4sim::Counters start_;
    double startToolMs_ = 0.0;
};

// Turns what the tool shows and does into phase changes: the progress dialog's
// step texts, the verification's log line, and the link's speed switches and
// connects. The restore begins with the first command after the reconnection's
// ROM-version query.
class PhaseProbe final : public kx4bench::TurnaroundProbe {
public:
    explicit PhaseProbe(PhaseClock& clock) : TurnaroundProbe(4096), clock_(clock)
    {
        SetCounting(true);
        clock_.Watch(this);
    }

    void Sending(std::int64_t clockNs, const QByteArray& bytes) override
    {
        TurnaroundProbe::Sending(clockNs, bytes);
        if (clock_.Current() == Phase::Reconnection && connected_ && ++sendsSinceConnect_ == 2) {
            Enter(Phase::Restore);
        }
    }
    void Stage(std::int64_t clockNs, LinkStage stage) override
    {
        TurnaroundProbe::Stage(clockNs, stage);
        switch (stage) {
            case LinkStage::SpeedSwitchStarted:
                resumed_ = clock_.Current() == Phase::Restart ? Phase::Reconnection : clock_.Current();
                Enter(Phase::SpeedSwitches);
                break;
            case LinkStage::SpeedSwitchEnded:
                Enter(resumed_);
                break;
            case LinkStage::ConnectStarted:
                connected_ = false;
                break;
            case LinkStage::ConnectEnded:
                connected_ = true;
                sendsSinceConnect_ = 0;
                break;
        }
    }
    void Enter(Phase phase) { clock_.Enter(phase); }

private:
    PhaseClock& clock_;
    Phase resumed_ = Phase::Detection;
    bool connected_ = false;
    int sendsSinceConnect_ = 0;
};

class PhasePane final : public LogPane {
public:
    explicit PhasePane(PhaseProbe& probe) : probe_(probe) {}
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString& line) override
    {
        if (line.startsWith(QStringLiteral("ベリファイ"))) {
            probe_.Enter(Phase::Restart);
        }
    }

private:
    PhaseProbe& probe_;
};

class PhaseView final : public SilentUpdateView {
public:
    explicit PhaseView(PhaseProbe& probe) : probe_(probe) {}
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void UpdateStarted(const QString&) override { probe_.Enter(Phase::ProgramModeEntry); }
    void StepStarted(const UpdateStepStarted& step) override
    {
        switch (step.step) {
            case UpdateStep::Setup:
            case UpdateStep::IdCheck:
                probe_.Enter(Phase::Opening);
                break;
            case UpdateStep::Erase:
                probe_.Enter(Phase::Erase);
                break;
            case UpdateStep::Write:
                probe_.Enter(Phase::Program);
                break;
            case UpdateStep::Verify:
                probe_.Enter(Phase::Verify);
                break;
            default:
                break;
        }
    }

private:
    PhaseProbe& probe_;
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
    PhaseClock phases(device);
    PhaseProbe probe(phases);
    PhasePane pane(probe);
    SilentPrompts prompts;
    PhaseView view(probe);
    ToolSession session(settings, {&pane, &prompts, nullptr, &view});
    session.LoadEmbeddedImage();
    session.Controller().SetProbe(&probe);

    const kx4sim::Counters before = device.counters();
    const Millis pausedBefore = PausedTotal();
    QElapsedTimer wall;
    wall.start();
    probe.Enter(Phase::Detection);
    session.Detect(ClientTargetAt(config.address.toString(), device.tcpPort()), false);
    const bool ok = session.Update().Ok();
    phases.Stop();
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

    phases.Print();
    probe.Print();
    kx4bench::PacingError::Between(before, snapshot.counters).Print();
    std::printf("update %s, %d units programmed\n", ok ? "OK" : "NG", snapshot.counters.programmedUnits);
    std::printf("wall time        %10.1f ms\n", wallMs);
    std::printf("mandated pauses  %10.1f ms\n", pausedMs);
    std::printf("serial wire time %10.1f ms\n", wireMs);
    std::printf("device processing%10.1f ms\n", processingMs);
    std::printf("ratio %.3f\n", wallMs / unavoidableMs);
    return ok ? 0 : 1;
}
