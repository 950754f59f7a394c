#pragma once

#include "CliOptions.h"
#include "FleetTargets.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kx4::cli {

// A target the fleet never started because it was interrupted first.
inline const QString kResultNotStarted = QStringLiteral("not started");
// A target whose device server another client held: its child wrote nothing ("in use").
inline const QString kResultBusy = QStringLiteral("busy");

// What became of one target of a fleet, and where its child stands while it runs.
struct TargetRun {
    FleetTarget target;
    QString logFile;
    bool started = false;  // its child was started (it has a log file)
    bool running = false;
    bool stopSent = false;  // it was running when the fleet was interrupted: its child got the stop
    // While it runs: the steps it has passed, its current step and that step's progress
    // (a step that reports none, such as the device's CRC check, shows no bar).
    QStringList stepsDone;
    QString step;
    bool progressSeen = false;
    int percent = 0;
    QString address;
    // Once it ended (result empty before).
    QString result;
    QString failingStep;
    QString romBefore;
    QString romAfter;
    int failureCode = 0;
    QString settings;        // "restored", "not restored", "not attempted"; empty when the child did not say
    QString settingsBackup;  // the settings backup the child's update kept
    QString oldFirmware;     // the old firmware the child's update kept (--keep-old-firmware)
    QString imageSource;     // the image the child wrote: "built-in" or the file, as it reported
    QString imageCrc;
    QString modelName;    // what the detection read (an inventory lists it)
    int readerSpeed = 0;  // the R/W's serial speed the detection found; 0: none
    bool stopRequested = false;
    int exitCode = -1;  // the child's; -1 when it did not exit by itself
    qint64 durationMs = 0;
};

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

// The fleet's options for one target: what a command for that R/W alone takes.
CliOptions TargetOptions(const CliOptions& fleet, const FleetTarget& target);

// What a stopped or never started target of an interrupted fleet was left in, and the
// command that brings it back (empty when nothing is to be done).
struct TargetWayBack {
    QString state;
    QString todo;  // "power-cycle it, then: ..." or a command alone
};
TargetWayBack WayBackOf(const TargetRun& run, const CliOptions& fleet);

// Every target ended OK or skipped.
bool FleetSucceeded(const QList<TargetRun>& runs);

// The summary on stdout: a header line, one line per target (target, name, result,
// failing step, ROM version before and after, duration), then the counts, then the
// targets whose settings were not restored (with their backups), if any, then for an
// interrupted run each stopped or never started target with its state and way back.
QString SummaryTable(const QList<TargetRun>& runs, const CliOptions& fleet);
// "8 targets: 5 OK, 1 NG, 1 not found, 1 skipped"
QString CountsLine(const QList<TargetRun>& runs);

// The line printed when a target ends, e.g. "[3/8] 127.0.0.12:10777 site-c: OK (N468-1.00 -> N468-2.00, 14.2 s)";
// a target whose settings were not restored says so after its result.
QString CompletionLine(const TargetRun& run, int done, int total);
// The live line of a running target: address and name padded to the given widths (the
// widest of the run, so the lines form columns), the steps passed, then the current step
// with its bar, percentage and address like the single progress bar.
QString StatusLine(const TargetRun& run, int endpointWidth = 0, int nameWidth = 0);
// The widths StatusLine pads to: the widest address and name among RUNS.
std::pair<int, int> StatusColumnWidths(const QList<TargetRun>& runs);

// A target whose flash was rewritten while its settings are not back.
bool SettingsNotRestored(const TargetRun& run);

// Rows of cells (the first row the heading) in columns two spaces apart, each row a
// line; the columns are as wide as their widest cell on a terminal.
QString ColumnTable(const QList<QStringList>& rows);

// Columns the text takes on a terminal: East Asian wide characters take two.
int DisplayWidth(const QString& text);

// The summary as JSON (--report).
QJsonObject ReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs);

}  // namespace kx4::cli
