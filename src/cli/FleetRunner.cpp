#include "FleetRunner.h"

#include "CommandLineAdvice.h"
#include "ExitCodes.h"
#include "JsonEvents.h"
#include "RunLogFile.h"
#include "TerminalSurfaces.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kx4::cli {
namespace {

pid_t g_fleetPid = 0;  // the parent the children watch, set before the first fork

QString FailureOf(QProcess::ExitStatus status, int exitCode)
{
    return status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit %1").arg(exitCode);
}

// Runs in the child between fork and exec. A process group of its own keeps the
// terminal's Ctrl-C (sent to the whole foreground group) from reaching the child
// beside the one stop the fleet forwards; the parent's death, SIGKILL included,
// reaches it as SIGTERM, the same clean stop.
void DetachFromTerminalStops()
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != g_fleetPid) {
        ::_exit(kExitInterrupted);  // the fleet died before the line above: do nothing at all
    }
}

}  // namespace

FleetRunner::FleetRunner(const QList<FleetTarget>& targets, FleetChildSetup setup, bool terminal)
    : setup_(std::move(setup)), status_(runs_, terminal)
{
    g_fleetPid = ::getpid();
    for (const FleetTarget& target : targets) {
        TargetRun run;
        run.target = target;
        run.logFile = QDir(setup_.logDir).filePath(target.name + QStringLiteral(".log"));
        runs_.append(run);
    }
    stopGrace_.setSingleShot(true);
    connect(&stopGrace_, &QTimer::timeout, this, &FleetRunner::KillStragglers);
}

FleetRunner::~FleetRunner()
{
    // Nothing outlives the runner: a child still running here is killed and reaped.
    for (const auto& child : children_) {
        child->process.disconnect(this);
        if (child->process.state() != QProcess::NotRunning) {
            child->process.kill();
            child->process.waitForFinished();
        }
    }
}

bool FleetRunner::Done() const
{
    return children_.empty() && (interrupted_ || next_ >= runs_.size());
}

void FleetRunner::Start()
{
    StartNext();
    if (Done()) {
        emit AllDone();
    }
}

void FleetRunner::StartNext()
{
    while (!interrupted_ && next_ < runs_.size() && static_cast<int>(children_.size()) < setup_.jobs) {
        StartChild(next_++);
    }
}

void FleetRunner::StartChild(int index)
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
    QStringList arguments{
        setup_.command,           QStringLiteral("--json"),         QStringLiteral("--host"), run.target.address,
        QStringLiteral("--port"), QString::number(run.target.port), QStringLiteral("--log"),  run.logFile};
    child.process.setChildProcessModifier(DetachFromTerminalStops);
    child.process.start(setup_.program, arguments + setup_.arguments);
    child.process.closeWriteChannel();
    status_.Changed();
    emit StateChanged();
}

void FleetRunner::ReadEvents(Child& child)
{
    child.pendingOut += child.process.readAllStandardOutput();
    qsizetype newline = 0;
    while ((newline = child.pendingOut.indexOf('\n')) >= 0) {
        const QByteArray line = child.pendingOut.left(newline);
        child.pendingOut.remove(0, newline + 1);
        TakeEvent(child, line);
    }
}

void FleetRunner::TakeEvent(Child& child, const QByteArray& line)
{
    TargetRun& run = runs_[child.index];
    const QJsonObject event = QJsonDocument::fromJson(line).object();
    const QString kind = event.value(QStringLiteral("event")).toString();
    // Log lines and message boxes: the child writes them into its log itself.
    if (kind == QStringLiteral("step") || kind == QStringLiteral("progress")) {
        const bool newStep = TakeProgress(run, kind == QStringLiteral("progress"), event);
        status_.Changed();
        if (newStep) {
            emit StateChanged();
        }
    } else if (kind == QStringLiteral("result")) {
        child.resultSeen = true;
        run.result = event.value(QStringLiteral("result")).toString();
        run.failingStep = event.value(QStringLiteral("failingStep")).toString();
        run.failureCode = event.value(QStringLiteral("failureCode")).toInt();
        run.romBefore = event.value(QStringLiteral("romVersionBefore")).toString();
        run.romAfter = event.value(QStringLiteral("romVersionAfter")).toString();
        run.settings = event.value(QStringLiteral("settings")).toString();
        run.settingsBackup = event.value(QStringLiteral("settingsBackup")).toString();
        run.stopRequested = event.value(QStringLiteral("stopRequested")).toBool();
        run.modelName = event.value(QStringLiteral("modelName")).toString();
        run.readerSpeed = event.value(QStringLiteral("readerSpeed")).toInt();
        run.oldFirmware = event.value(QStringLiteral("oldFirmware")).toString();
        run.imageSource = event.value(QStringLiteral("imageSource")).toString();
        run.imageCrc = event.value(QStringLiteral("imageCrc")).toString();
        // A detection that found its R/W ends "OK"; in an inventory that reads "found".
        if (setup_.command == QStringLiteral("detect") && run.result == kResultOk) {
            run.result = kResultFound;
        }
        // Another client held its device server: left alone, to be run again later.
        if (run.result == kResultInUse) {
            run.result = kResultBusy;
        }
    }
}

bool FleetRunner::TakeProgress(TargetRun& run, bool progress, const QJsonObject& event)
{
    const QString step = event.value(QStringLiteral("step")).toString();
    const bool newStep = step != run.step;
    if (newStep) {
        // A new step: the one before it has ended (its last progress came before this event).
        if (!run.step.isEmpty() && run.step != QStringLiteral("detect")) {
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

void FleetRunner::End(Child& child, int exitCode, QProcess::ExitStatus status, const QString& failure)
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
        run.result = interrupted_ ? kResultInterrupted : kResultNg;
        run.failingStep = !failure.isEmpty() ? failure : FailureOf(status, exitCode);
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
                log.Append(TerminalText(line));
            }
            log.Append(QStringLiteral("kx4update-cli: the child ended without a result (%1)").arg(run.failingStep));
        }
    }
    status_.Completed(run);

    child.process.disconnect(this);
    // The process object is inside the signal that called us: it stays until the runner goes.
    const auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    ended_.push_back(std::move(*it));
    children_.erase(it);

    StartNext();
    emit StateChanged();
    if (Done()) {
        stopGrace_.stop();
        emit AllDone();
    }
}

QList<FleetTarget> FleetRunner::Rewriting() const
{
    QList<FleetTarget> targets;
    for (const auto& child : children_) {
        const TargetRun& run = runs_.at(child->index);
        if (run.step == QStringLiteral("erase") || run.step == QStringLiteral("write")) {
            targets << run.target;
        }
    }
    return targets;
}

QString FleetRunner::RewriteCommandLine(const FleetTarget& target) const
{
    QStringList words{QStringLiteral("kx4update-cli"), QStringLiteral("update"), QStringLiteral("--rewrite"),
                      QStringLiteral("--host"),        target.address,           QStringLiteral("--port"),
                      QString::number(target.port)};
    for (const QString& argument : setup_.arguments) {
        // Only a R/W that still runs its firmware has an old firmware worth keeping.
        if (argument != QStringLiteral("--keep-old-firmware")) {
            words << ShellWord(argument);
        }
    }
    return words.join(QLatin1Char(' '));
}

void FleetRunner::Interrupt()
{
    if (interrupted_) {
        return;
    }
    interrupted_ = true;
    for (int index = next_; index < runs_.size(); ++index) {
        runs_[index].result = kResultNotStarted;
    }
    for (const auto& child : children_) {
        runs_[child->index].stopSent = true;
        const qint64 pid = child->process.processId();
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGINT);
        }
    }
    emit StateChanged();
    if (children_.empty()) {
        emit AllDone();
        return;
    }
    stopGrace_.start(kStopGraceMs);
}

void FleetRunner::KillStragglers()
{
    for (const auto& child : children_) {
        child->process.kill();
    }
}

}  // namespace kx4::cli
