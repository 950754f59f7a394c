#pragma once

#include "FleetReport.h"
#include "FleetStatus.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace kx4::cli {

// How the children are started.
struct FleetChildSetup {
    QString program;        // this executable
    QStringList arguments;  // the update options after "update --json --host ADDR --port PORT"
    int jobs = 1;           // at most this many at once
    QString logDir;
    // The children's command: "update", or "detect" for an inventory (nothing written).
    QString command = QStringLiteral("update");
};

// Updates every target by a child process of its own (`update --json --log FILE`; an
// inventory runs `detect`), at most `jobs` at once, reading the children's JSON events:
// each child writes its own time-stamped log file, so that the record outlives this
// process; steps and progress go to the status display, and the result event becomes
// the target's result. A child that ends without one is NG, and what it printed on
// stderr is added to its log here.
class FleetRunner : public QObject {
    Q_OBJECT

public:
    // A child that has not ended this long after the interrupt is killed. A child in
    // its restore window finishes that first: restart pause, reconnect (in re-write
    // mode up to five speeds, each a UDP switch and a TCP connect) and the EEPROM
    // commands, each bounded by its time-out, fit well inside.
    static constexpr int kStopGraceMs = 90000;

    FleetRunner(const QList<FleetTarget>& targets, FleetChildSetup setup, bool terminal);
    ~FleetRunner() override;

    void Start();
    // Ctrl-C: no child starts any more; every running child gets one SIGINT and ends
    // through its own closing steps (killed after kStopGraceMs). The children run in
    // process groups of their own, so the terminal's Ctrl-C reaches them only so,
    // and they stop the same way when the fleet dies.
    void Interrupt();

    bool Done() const;
    bool Interrupted() const { return interrupted_; }
    // The targets whose flash a child erases or writes now (as their step events say).
    QList<FleetTarget> Rewriting() const;
    // The command that writes TARGET again from its boot program, with this run's options.
    QString RewriteCommandLine(const FleetTarget& target) const;
    const QList<TargetRun>& Runs() const { return runs_; }
    FleetStatus& Status() { return status_; }

signals:
    void AllDone();
    // A target started, entered a step or ended, or the run was interrupted: what the
    // report says has changed.
    void StateChanged();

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

    QList<TargetRun> runs_;
    FleetChildSetup setup_;
    FleetStatus status_;
    std::vector<std::unique_ptr<Child>> children_;  // running
    std::vector<std::unique_ptr<Child>> ended_;
    int next_ = 0;
    bool interrupted_ = false;
    QTimer stopGrace_;
};

}  // namespace kx4::cli
