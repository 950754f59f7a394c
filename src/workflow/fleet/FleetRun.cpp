#include "FleetRun.h"

#include "LogLines.h"
#include "RunLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

namespace kx4 {
namespace {

// A child that finds the fleet gone before it could watch it ends as a stopped run would.
constexpr int kExitStoppedChild = 130;

pid_t g_fleetPid = 0;  // the parent the children watch, set before the first fork

QString FailureOf(QProcess::ExitStatus status, int exitCode)
{
    return status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit %1").arg(exitCode);
}

// The signals a child takes as a stop.
sigset_t StopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&stops, signal);
    }
    return stops;
}

const sigset_t g_stopSignals = StopSignals();

// Runs in the child between fork and exec. A process group of its own keeps the
// terminal's Ctrl-C (sent to the whole foreground group) from reaching the child
// beside the one stop the fleet forwards; the parent's death, SIGKILL included,
// reaches it as SIGTERM, the same clean stop. The stop signals stay blocked through
// the exec until the child has its handlers in place (the tool unblocks them first
// thing): a stop that comes while a fleet of children is still loading is kept, not
// taken by the default action that would end the child as crashed.
void DetachFromTerminalStops()
{
    ::sigprocmask(SIG_BLOCK, &g_stopSignals, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != g_fleetPid) {
        ::_exit(kExitStoppedChild);  // the fleet died before the line above: do nothing at all
    }
}

// Every running child holds three or four descriptors here (its output pipes and its
// process descriptor): 256 at once would pass a soft limit of 1024. The hard limit is
// this process's to take.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

QString MakeFleetLogDir(const QString& given)
{
    QString dir = given;
    if (dir.isEmpty()) {
        const QString base = QStringLiteral("kx4update-logs/") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        dir = base;
        for (int suffix = 2; QDir(dir).exists(); ++suffix) {
            dir = QStringLiteral("%1-%2").arg(base).arg(suffix);
        }
    }
    return QDir().mkpath(dir) ? dir : QString();
}

FleetRun::FleetRun(const QList<FleetTarget>& targets, FleetRunSetup setup) : setup_(std::move(setup))
{
    g_fleetPid = ::getpid();
    for (const FleetTarget& target : targets) {
        TargetRun run;
        run.target = target;
        run.logFile = QDir(setup_.logDir).filePath(target.name + QStringLiteral(".log"));
        runs_.append(run);
    }
    stopGrace_.setSingleShot(true);
    connect(&stopGrace_, &QTimer::timeout, this, &FleetRun::KillStragglers);
    reportDue_.setSingleShot(true);
    connect(&reportDue_, &QTimer::timeout, this, [this] { WriteReport(); });
}

int FleetRun::ReportIntervalMs(qsizetype targets)
{
    return static_cast<int>(std::min<qsizetype>(targets * kReportIntervalPerTargetMs, kMaxReportIntervalMs));
}

FleetRun::~FleetRun()
{
    // A change the interval held back still reaches the file.
    if (reportDue_.isActive()) {
        WriteReport();
    }
    // Nothing outlives the runner: a child still running here is killed and reaped.
    for (const auto& child : children_) {
        child->process.disconnect(this);
        if (child->process.state() != QProcess::NotRunning) {
            child->process.kill();
            child->process.waitForFinished();
        }
    }
}

bool FleetRun::Done() const
{
    return children_.empty() && (interrupted_ || next_ >= runs_.size());
}

void FleetRun::Start()
{
    RaiseDescriptorLimit();
    WriteReport();
    StartNext();
    if (Done()) {
        emit AllDone();
    }
}

void FleetRun::Changed(bool now)
{
    // A write's error is the last write's to report, once the run has ended.
    const qint64 wait = sinceReport_.isValid() ? ReportIntervalMs(runs_.size()) - sinceReport_.elapsed() : 0;
    if (now || wait <= 0) {
        WriteReport();
    } else if (!reportDue_.isActive()) {
        reportDue_.start(static_cast<int>(wait));
    }
    emit StateChanged();
}

void FleetRun::StartNext()
{
    while (!interrupted_ && next_ < runs_.size() && static_cast<int>(children_.size()) < setup_.jobs) {
        StartChild(next_++);
    }
}

void FleetRun::StartChild(int index)
{
    TargetRun& run = runs_[index];
    auto owned = std::make_unique<Child>();
    Child& child = *owned;
    children_.push_back(std::move(owned));
    child.index = index;
    child.clock.start();
    run.running = true;
    run.started = true;
    run.step = QStringLiteral("start");
    connect(&child.process, &QProcess::readyReadStandardOutput, this, [this, &child] { ReadEvents(child); });
    connect(&child.process, &QProcess::finished, this,
            [this, &child](int exitCode, QProcess::ExitStatus status) { End(child, exitCode, status); });
    connect(&child.process, &QProcess::errorOccurred, this, [this, &child](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            End(child, -1, QProcess::CrashExit, QStringLiteral("not started: ") + child.process.errorString());
        }
    });
    // The child writes its log itself: a fleet that dies leaves every line the child wrote,
    // its verdict included.
    child.process.setChildProcessModifier(DetachFromTerminalStops);
    // Blocked across the fork as well: a stop sent to the new child before its modifier
    // runs would end it with this program's image.
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &g_stopSignals, &previous);
    child.process.start(setup_.program, setup_.childArguments(run.target, run.logFile));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    child.process.closeWriteChannel();
    emit TargetStarted(index);
    Changed();
}

void FleetRun::ReadEvents(Child& child)
{
    child.pendingOut += child.process.readAllStandardOutput();
    qsizetype newline = 0;
    while ((newline = child.pendingOut.indexOf('\n')) >= 0) {
        const QByteArray line = child.pendingOut.left(newline);
        child.pendingOut.remove(0, newline + 1);
        TakeEvent(child, line);
    }
}

void FleetRun::TakeEvent(Child& child, const QByteArray& line)
{
    TargetRun& run = runs_[child.index];
    const QJsonObject event = QJsonDocument::fromJson(line).object();
    const QString kind = event.value(QStringLiteral("event")).toString();
    // Log lines and message boxes: the child writes them into its log itself.
    if (kind == QStringLiteral("step") || kind == QStringLiteral("progress")) {
        const bool newStep = TakeProgress(run, kind == QStringLiteral("progress"), event);
        emit TargetProgressed(child.index);
        if (newStep) {
            Changed();
        }
    } else if (kind == QStringLiteral("result")) {
        // A result this program cannot read is no result: the target ends as a child
        // that gave none, never with a guess.
        if (const std::optional<RunResult> result = ReadRunResult(event)) {
            child.resultSeen = true;
            TakeChildResult(run, *result, setup_.detectOnly);
        }
    }
}

bool FleetRun::TakeProgress(TargetRun& run, bool progress, const QJsonObject& event)
{
    const QString step = event.value(QStringLiteral("step")).toString();
    const bool newStep = step != run.step;
    if (newStep) {
        // A new step: the one before it has ended (its last progress came before this event).
        if (!run.step.isEmpty() && UpdateStepNamed(run.step) != UpdateStep::Detect) {
            run.stepsDone << run.step;
        }
        run.step = step;
        run.progressSeen = false;
        run.percent = 0;
        run.address.clear();
    }
    if (progress) {
        run.progressSeen = true;
        run.percent = event.value(QStringLiteral("percent")).toInt();
        run.address = event.value(QStringLiteral("address")).toString();
    }
    return newStep;
}

void FleetRun::End(Child& child, int exitCode, QProcess::ExitStatus status, const QString& failure)
{
    if (child.ended) {
        return;
    }
    child.ended = true;
    ReadEvents(child);
    if (!child.pendingOut.isEmpty()) {
        TakeEvent(child, child.pendingOut);
        child.pendingOut.clear();
    }
    TargetRun& run = runs_[child.index];
    run.running = false;
    run.durationMs = child.clock.elapsed();
    run.exitCode = status == QProcess::NormalExit ? exitCode : -1;
    if (!child.resultSeen) {
        run.result = run.stopSent ? TargetResult::Interrupted : TargetResult::Ng;
        run.failingStep = UpdateStep::None;
        run.endedWithoutResult = !failure.isEmpty() ? failure : FailureOf(status, exitCode);
        // The child did not finish its record (it crashed, was killed, refused its
        // options or never started): what it said on stderr, and how it ended, follow
        // in its log.
        RunLogFile log;
        if (log.Continue(run.logFile).isEmpty()) {
            QStringList lines = QString::fromUtf8(child.process.readAllStandardError()).split(QLatin1Char('\n'));
            if (lines.last().isEmpty()) {
                lines.removeLast();
            }
            for (const QString& line : lines) {
                log.Append(EscapeControls(line));
            }
            log.Append(
                QStringLiteral("kx4update-cli: the child ended without a result (%1)").arg(run.endedWithoutResult));
        }
    }
    emit TargetEnded(child.index);

    child.process.disconnect(this);
    // The process object is inside the signal that called us: it stays until the runner goes.
    const auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    ended_.push_back(std::move(*it));
    children_.erase(it);

    StartNext();
    Changed(Done());
    if (Done()) {
        stopGrace_.stop();
        emit AllDone();
    }
}

QList<FleetTarget> FleetRun::Rewriting() const
{
    QList<FleetTarget> targets;
    for (const auto& child : children_) {
        const TargetRun& run = runs_.at(child->index);
        const std::optional<UpdateStep> step = UpdateStepNamed(run.step);
        if (step == UpdateStep::Erase || step == UpdateStep::Write) {
            targets << run.target;
        }
    }
    return targets;
}

void FleetRun::Interrupt()
{
    if (interrupted_) {
        return;
    }
    interrupted_ = true;
    for (int index = next_; index < runs_.size(); ++index) {
        runs_[index].result = TargetResult::NotStarted;
    }
    for (const auto& child : children_) {
        runs_[child->index].stopSent = true;
        const qint64 pid = child->process.processId();
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGINT);
        }
    }
    Changed(true);
    if (children_.empty()) {
        emit AllDone();
        return;
    }
    stopGrace_.start(kStopGraceMs);
}

void FleetRun::StopStarting()
{
    if (interrupted_) {
        return;
    }
    interrupted_ = true;
    for (int index = next_; index < runs_.size(); ++index) {
        runs_[index].result = TargetResult::NotStarted;
    }
    Changed();
    if (children_.empty()) {
        emit AllDone();
    }
}

void FleetRun::KillStragglers()
{
    for (const auto& child : children_) {
        child->process.kill();
    }
}

void FleetRun::Complete(int exitCode)
{
    setup_.info.finished = QDateTime::currentDateTime();
    setup_.info.complete = true;
    setup_.info.exitCode = exitCode;
}

QJsonObject FleetRun::Report() const
{
    FleetRunInfo info = setup_.info;
    info.interrupted = interrupted_;
    return setup_.detectOnly ? InventoryReportJson(info, runs_, setup_.skipIfVersion) : ReportJson(info, runs_);
}

FileWriteResult FleetRun::WriteReport()
{
    reportDue_.stop();
    sinceReport_.start();
    if (setup_.reportFile.isEmpty()) {
        FileWriteResult none;
        none.ok = true;
        return none;
    }
    ++reportWrites_;
    // Replaced as a whole; a symbolic link at the path is replaced, never written through.
    return WriteFileReplacing(setup_.reportFile, QJsonDocument(Report()).toJson(QJsonDocument::Indented));
}

}  // namespace kx4
