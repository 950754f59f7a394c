#pragma once

#include "FleetResults.h"
#include "NewFile.h"
#include "TargetsFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace kx4 {

// How the children are started and what the run's report says of it.
struct FleetRunSetup {
    QString program;  // the command-line program each child runs
    // A child's arguments for one target, its log file given: the front end knows the
    // program's options. The child writes JSON events on stdout and its own log.
    std::function<QStringList(const FleetTarget& target, const QString& logFile)> childArguments;
    int jobs = 1;  // at most this many at once
    QString logDir;
    // An inventory: every child only detects, nothing is written to any device; a
    // child's OK is "found".
    bool detectOnly = false;
    QString skipIfVersion;  // an inventory's "would write" column; empty: none
    QString reportFile;     // the JSON report, rewritten as the run goes; empty: none
    FleetRunInfo info;      // the run as a whole, for the report
};

// The log folder of a fleet: the given one, or kx4update-logs/<date-time>/ (numbered
// when taken); created here. Empty when it cannot be.
QString MakeFleetLogDir(const QString& given);

// Updates every target by a child process of its own, at most `jobs` at once, reading
// the children's JSON events: each child writes its own time-stamped log file, so that
// the record outlives this process; its result event becomes the target's result. A
// child that ends without one (or with one that cannot be read) is NG, and what it
// printed on stderr is added to its log here. The report, when asked for, is rewritten
// whole (a temporary file renamed over it) each time a target starts, changes step or
// ends, so that a fleet that dies leaves where each target stood. A large fleet's
// report is rewritten at most once per ReportIntervalMs(): each write costs in
// proportion to its targets, and their steps come in proportion too.
class FleetRun : public QObject {
    Q_OBJECT

public:
    // A child that has not ended this long after the interrupt is killed. A child in
    // its restore window finishes that first: restart pause, reconnect (in re-write
    // mode up to five speeds, each a UDP switch and a TCP connect) and the EEPROM
    // commands, each bounded by its time-out, fit well inside.
    static constexpr int kStopGraceMs = 90000;
    // The least time between two writes of the report, per target, and at most.
    static constexpr int kReportIntervalPerTargetMs = 4;
    static constexpr int kMaxReportIntervalMs = 1000;
    // The least time between two writes of the report of a fleet of `targets`.
    static int ReportIntervalMs(qsizetype targets);

    FleetRun(const QList<FleetTarget>& targets, FleetRunSetup setup);
    ~FleetRun() override;

    void Start();
    // A stop: no child starts any more; every running child gets one SIGINT and ends
    // through its own closing steps (killed after kStopGraceMs). The children run in
    // process groups of their own, so a terminal's Ctrl-C reaches them only so, and
    // they stop the same way when the fleet dies.
    void Interrupt();
    // A stop that lets the running children finish their R/Ws: no child starts any
    // more, the targets still waiting end "not started", AllDone follows the last
    // running child's end. The run counts as interrupted.
    void StopStarting();

    bool Done() const;
    bool Interrupted() const { return interrupted_; }
    // The targets whose flash a child erases or writes now (as their step events say).
    QList<FleetTarget> Rewriting() const;
    const QList<TargetRun>& Runs() const { return runs_; }
    const FleetRunSetup& Setup() const { return setup_; }

    // Once the run has ended: the report says so, with the fleet's exit code.
    void Complete(int exitCode);
    // The report as the run stands.
    QJsonObject Report() const;
    // Writes it to the report file now (none asked for: nothing, OK).
    FileWriteResult WriteReport();
    // How many times the report file has been written.
    int ReportWrites() const { return reportWrites_; }

signals:
    // A target's child was started.
    void TargetStarted(int index);
    // A running target's step or progress changed.
    void TargetProgressed(int index);
    // A target ended (its result is in Runs()).
    void TargetEnded(int index);
    // A target started, entered a step or ended, or the run was interrupted: what the
    // report says has changed (the file follows within ReportIntervalMs(); at once for
    // a stop and for the run's end).
    void StateChanged();
    void AllDone();

private:
    struct Child {
        int index = 0;
        QProcess process;
        QByteArray pendingOut;
        QElapsedTimer clock;
        bool resultSeen = false;
        bool ended = false;
    };

    void StartNext();
    void StartChild(int index);
    void ReadEvents(Child& child);
    void TakeEvent(Child& child, const QByteArray& line);
    // A `step` or `progress` event (PROGRESS) of the target's child.
    // True when it entered a new step.
    static bool TakeProgress(TargetRun& run, bool progress, const QJsonObject& event);
    void End(Child& child, int exitCode, QProcess::ExitStatus status, const QString& failure = QString());
    void KillStragglers();
    // What the report says has changed: written now, or once the interval since the
    // last write has passed; `now` for a stop and the run's end.
    void Changed(bool now = false);

    QList<TargetRun> runs_;
    FleetRunSetup setup_;
    std::vector<std::unique_ptr<Child>> children_;  // running
    std::vector<std::unique_ptr<Child>> ended_;
    int next_ = 0;
    bool interrupted_ = false;
    QTimer stopGrace_;
    QTimer reportDue_;           // a write held back by the interval
    QElapsedTimer sinceReport_;  // since the last write
    int reportWrites_ = 0;
};

}  // namespace kx4
