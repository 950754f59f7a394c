#pragma once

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
    bool running = false;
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
    QString modelName;       // what the detection read (an inventory lists it)
    int readerSpeed = 0;     // the R/W's serial speed the detection found; 0: none
    bool stopRequested = false;
    int exitCode = -1;  // the child's; -1 when it did not exit by itself
    qint64 durationMs = 0;
};

// The run as a whole, for the report.
struct FleetRunInfo {
    QString targetsFile;
    int jobs = 0;
    QString logDir;
    QDateTime started;
    QDateTime finished;
    bool interrupted = false;
    int exitCode = 0;
};

// Every target ended OK or skipped.
bool FleetSucceeded(const QList<TargetRun>& runs);

// The summary on stdout: a header line, one line per target (target, name, result,
// failing step, ROM version before and after, duration), then the counts, then the
// targets whose settings were not restored (with their backups), if any.
QString SummaryTable(const QList<TargetRun>& runs);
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
