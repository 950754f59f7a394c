#pragma once

#include "RunResult.h"
#include "TargetsFile.h"
#include "UpdateOutcome.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kx4 {

// What became of one target of a fleet, in the order the counts name them.
enum class TargetResult {
    None,  // not ended yet
    Ok,
    Found,  // an inventory's target whose R/W the detection found (its child's OK)
    Ng,
    NotFound,
    NotSupported,
    Busy,  // another client held its device server: its child wrote nothing
    Skipped,
    Interrupted,
    NotStarted,  // the fleet was interrupted before its turn
};

// "OK", "found", "NG", "not found", ...: the summary's and the report's words; empty for None.
QString TargetResultName(TargetResult result);
// A child's result as the fleet counts it: OK is "found" in an inventory, "in use" is "busy".
TargetResult TargetResultOf(RunVerdict verdict, bool inventory);

// What became of one target of a fleet, and where its child stands while it runs.
struct TargetRun {
    FleetTarget target;
    QString logFile;
    bool started = false;  // its child was started (it has a log file)
    bool running = false;
    bool stopSent = false;  // it was running when the fleet was interrupted: its child got the stop
    // While it runs: the steps it has passed, its current step ("start" before the
    // child named one) and that step's progress (a step that reports none, such as the
    // device's CRC check, shows no bar).
    QStringList stepsDone;
    QString step;
    bool progressSeen = false;
    int percent = 0;
    QString address;
    // Once it ended (result None before).
    TargetResult result = TargetResult::None;
    UpdateStep failingStep = UpdateStep::None;
    // How a child that gave no result ended ("crashed", "exit 3", "not started: ...");
    // empty when it gave one.
    QString endedWithoutResult;
    QString romBefore;
    QString romAfter;
    UpdateFailure failure = UpdateFailure::Other;
    std::optional<SettingsRestoreState> settings;  // none when the child did not say
    QString settingsBackup;                        // the settings backup the child's update kept
    QString oldFirmware;                           // the old firmware the child's update kept (--keep-old-firmware)
    QString imageSource;                           // the image the child wrote: "built-in" or the file, as it reported
    QString imageCrc;
    QString modelName;    // what the detection read (an inventory lists it)
    int readerSpeed = 0;  // the R/W's serial speed the detection found; 0: none
    bool stopRequested = false;
    int exitCode = -1;  // the child's; -1 when it did not exit by itself
    qint64 durationMs = 0;
};

// The child's result taken into its target.
void TakeChildResult(TargetRun& run, const RunResult& result, bool inventory);

// The failing step as the summary and the report name it: the step, or how a child
// that gave no result ended; empty when none.
QString FailingStepText(const TargetRun& run);

// The run as a whole, for the report.
struct FleetRunInfo {
    QString targetsFile;
    int jobs = 0;
    QString logDir;
    QString toolVersion;
    QString imageSource;  // "built-in" or the --image file
    QString imageCrc;     // empty when the image could not be loaded here
    QDateTime started;
    QDateTime finished;
    bool interrupted = false;
    // False while the run goes on: the report is rewritten as targets start, change
    // step and end, and a fleet that dies leaves the last one written.
    bool complete = false;
    int exitCode = 0;
};

// Where a target stands: "pending", "running: STEP", "ended", or "not started" (the run
// was interrupted before its turn).
QString TargetState(const TargetRun& run);

// Its child wrote into the R/W's flash (an update that ended OK, or stopped or failed
// at or after the erase).
bool FlashWritten(const TargetRun& run);

// Every target ended OK, found or skipped.
bool FleetSucceeded(const QList<TargetRun>& runs);

// A target whose flash was rewritten while its settings are not back.
bool SettingsNotRestored(const TargetRun& run);

// How many targets ended with each result, in the order of TargetResult; results no
// target ended with are left out.
QList<std::pair<TargetResult, int>> ResultCounts(const QList<TargetRun>& runs);

// The summary as JSON (--report).
QJsonObject ReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs);

// An inventory's target with --skip-if-version: whether the update would write it (its
// R/W was found and runs another ROM version); none when it cannot be said (not found,
// no version to compare).
std::optional<bool> WouldUpdate(const TargetRun& run, const QString& skipIfVersion);

// The fleet's JSON report with "detectOnly": true and "skipIfVersion", and per target
// "modelName", "readerSpeed" and "wouldUpdate".
QJsonObject InventoryReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs, const QString& skipIfVersion);

}  // namespace kx4
