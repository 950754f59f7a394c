#include "ParallelProbes.h"

#include "CancelToken.h"
#include "DeviceServerSpeedControl.h"
#include "LogLines.h"
#include "OperatorPrompts.h"
#include "TFlashWrRXCont.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <memory>

namespace kx4 {
namespace {

// A probe's log lines, kept on its thread until the caller writes them out in order.
class KeptLines final : public LogPane {
public:
    int LineCount() const override { return 0; }  // the caller's pane applies its own limit
    void Clear() override {}
    void AppendLine(const QString& text) override { lines.append(text); }

    QStringList lines;
};

// One device server's probe. The job lives on the caller's thread; its thread reads
// `options` and writes `log` and `result`, which the caller reads only once the thread
// has finished.
struct ProbeJob {
    ReaderProbeOptions options;
    CancelToken stop;
    KeptLines log;
    ReaderProbe result;
    std::unique_ptr<QThread> thread;
    bool started = false;
    bool finished = false;
};

// Runs on the job's thread: the controller, its socket and both UDP endpoints are made
// here, so their events are this thread's; the caller's stop reaches the controller as a
// queued call, which the probe's waits deliver as they pump this thread's events.
void RunProbe(ProbeJob& job, const ParallelProbeSetup& setup)
{
    SilentPrompts noBoxes;
    ControllerServices services;
    services.prompts = &noBoxes;
    services.keys = setup.keys;
    services.display = setup.display;
    TFlashWrRXCont controller(nullptr, &job.log, services);
    controller.SetDisplay(setup.display);
    const auto debugLog = [&controller](const QString& line) { controller.WriteLog(line, false); };
    constexpr std::uint16_t kFreeLocalPort = 0;
    DeviceServerSpeedControl speedControl(&job.log, setup.udpPort, kFreeLocalPort, controller.Ticks(),
                                          &controller.Cancellation(), debugLog);
    controller.SetSpeedControl(&speedControl);
    // Not stopped by the stop: it puts the device server back after one.
    DeviceServerSpeedControl speedRestore(&job.log, setup.udpPort, kFreeLocalPort, controller.Ticks(), nullptr,
                                          debugLog);
    QObject::connect(&job.stop, &CancelToken::Cancelled, &controller, [&controller] { controller.Cancel(); });
    if (job.stop.IsCancelled()) {
        controller.Cancel();
    }
    job.result = ProbeReader(job.options, controller, speedControl, speedRestore, controller.Keys());
}

}  // namespace

void ProbeReadersInParallel(const std::vector<ReaderProbeOptions>& targets, const ParallelProbeSetup& setup,
                            LogPane* log, const CancelToken& stop, const ProbeDone& done)
{
    std::vector<std::unique_ptr<ProbeJob>> jobs;
    jobs.reserve(targets.size());
    for (const ReaderProbeOptions& options : targets) {
        jobs.push_back(std::make_unique<ProbeJob>());
        jobs.back()->options = options;
    }
    const int atOnce = std::max(1, setup.jobs);
    QEventLoop loop;
    std::size_t next = 0;      // the next job to start
    std::size_t released = 0;  // the jobs handed to `done`
    int running = 0;

    // Every job that is complete and has none incomplete before it, in order.
    const auto release = [&] {
        while (released < jobs.size()) {
            ProbeJob& job = *jobs[released];
            if (job.finished) {
                for (const QString& line : job.log.lines) {
                    AppendLogLine(log, line, true, true);
                }
                done(released, job.result);
            } else if (!job.started && stop.IsCancelled()) {
                done(released, std::nullopt);
            } else {
                break;
            }
            ++released;
        }
        if (released == jobs.size() && running == 0) {
            loop.quit();
        }
    };
    std::function<void()> startMore;
    const auto finished = [&](ProbeJob& job) {
        job.thread->wait();
        job.thread.reset();
        job.finished = true;
        --running;
        startMore();
        release();
    };
    startMore = [&] {
        while (running < atOnce && next < jobs.size() && !stop.IsCancelled()) {
            ProbeJob& job = *jobs[next++];
            job.thread.reset(QThread::create([&job, &setup] { RunProbe(job, setup); }));
            QObject::connect(
                job.thread.get(), &QThread::finished, &loop, [&finished, &job] { finished(job); },
                Qt::QueuedConnection);
            job.started = true;
            ++running;
            job.thread->start();
        }
    };
    QObject::connect(&stop, &CancelToken::Cancelled, &loop, [&] {
        for (const auto& job : jobs) {
            if (job->started && !job->finished) {
                job->stop.Cancel();
            }
        }
        release();
    });

    startMore();
    release();
    if (released < jobs.size() || running > 0) {
        loop.exec();
    }
}

}  // namespace kx4
