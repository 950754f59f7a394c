#include "FleetRunner.h"

#include "ExitCodes.h"
#include "JsonEvents.h"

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

// A target's log, created anew inside the log folder: an older file of that name is
// replaced, and a symbolic link there is removed, never followed, so nothing outside
// the folder is created or overwritten. The error, or empty.
QString CreateLogFile(QFile& log, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    if (::lstat(name.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
            return QStringLiteral("not a regular file");
        }
        if (::unlink(name.constData()) != 0) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!log.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return log.errorString();
    }
    return {};
}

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
    run.step = QStringLiteral("start");

    if (const QString error = CreateLogFile(child.log, run.logFile); !error.isEmpty()) {
        child.messageLines << QStringLiteral("kx4update-cli: cannot write %1: %2").arg(run.logFile, error);
    }
    connect(&child.process, &QProcess::readyReadStandardOutput, this, [this, &child] { ReadEvents(child); });
    connect(&child.process, &QProcess::finished, this,
            [this, &child](int exitCode, QProcess::ExitStatus status) { End(child, exitCode, status); });
    connect(&child.process, &QProcess::errorOccurred, this, [this, &child](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            End(child, -1, QProcess::CrashExit, QStringLiteral("not started: ") + child.process.errorString());
        }
    });
    QStringList arguments{setup_.command,     QStringLiteral("--json"), QStringLiteral("--host"),
                          run.target.address, QStringLiteral("--port"), QString::number(run.target.port)};
    child.process.setChildProcessModifier(DetachFromTerminalStops);
    child.process.start(setup_.program, arguments + setup_.arguments);
    child.process.closeWriteChannel();
    status_.Changed();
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
    if (kind == QStringLiteral("log")) {
        child.log.write(event.value(QStringLiteral("text")).toString().toUtf8() + '\n');
        child.log.flush();
    } else if (kind == QStringLiteral("message")) {
        child.messageLines << QStringLiteral("エラー: ") + event.value(QStringLiteral("text")).toString();
    } else if (kind == QStringLiteral("step") || kind == QStringLiteral("progress")) {
        TakeProgress(run, kind == QStringLiteral("progress"), event);
        status_.Changed();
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
        // A detection that found its R/W ends "OK"; in an inventory that reads "found".
        if (setup_.command == QStringLiteral("detect") && run.result == kResultOk) {
            run.result = kResultFound;
        }
        // Another client held its device server: left alone, to be run again later.
        if (run.result == kResultInUse) {
            run.result = kResultBusy;
        }
    } else if (kind.isEmpty()) {
        // Not an event: whatever the child printed goes to its log as it is.
        child.log.write(line + '\n');
        child.log.flush();
    }
}

void FleetRunner::TakeProgress(TargetRun& run, bool progress, const QJsonObject& event)
{
    const QString step = event.value(QStringLiteral("step")).toString();
    if (step != run.step) {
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
    }

    // The log: the stdout lines came as they were printed; the stderr lines follow.
    QStringList stderrLines = child.messageLines;
    const QString rawErr = QString::fromUtf8(child.process.readAllStandardError());
    if (!rawErr.isEmpty()) {
        stderrLines << rawErr.split(QLatin1Char('\n'));
        if (stderrLines.last().isEmpty()) {
            stderrLines.removeLast();
        }
    }
    for (const QString& line : stderrLines) {
        child.log.write(line.toUtf8() + '\n');
    }
    child.log.close();
    status_.Completed(run);

    child.process.disconnect(this);
    // The process object is inside the signal that called us: it stays until the runner goes.
    const auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    ended_.push_back(std::move(*it));
    children_.erase(it);

    StartNext();
    if (Done()) {
        stopGrace_.stop();
        emit AllDone();
    }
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
        const qint64 pid = child->process.processId();
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGINT);
        }
    }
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
