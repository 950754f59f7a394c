#pragma once

#include "CliOptions.h"
#include "FleetResults.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kx4::cli {

// The fleet's options for one target: what a command for that R/W alone takes.
CliOptions TargetOptions(const CliOptions& fleet, const FleetTarget& target);

// What a stopped or never started target of an interrupted fleet was left in, and the
// command that brings it back (empty when nothing is to be done).
struct TargetWayBack {
    QString state;
    QString todo;  // "power-cycle it, then: ..." or a command alone
};
TargetWayBack WayBackOf(const TargetRun& run, const CliOptions& fleet);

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

// Rows of cells (the first row the heading) in columns two spaces apart, each row a
// line; the columns are as wide as their widest cell on a terminal.
QString ColumnTable(const QList<QStringList>& rows);

// Columns the text takes on a terminal: East Asian wide characters take two.
int DisplayWidth(const QString& text);

}  // namespace kx4::cli
