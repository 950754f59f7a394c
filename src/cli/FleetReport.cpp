/*
 * Builds the text a fleet run prints: the summary table with its counts line, the line shown as
 * each target ends, the live status line of a running target, and the advice for targets an
 * interrupt left behind. Cell widths are measured with DisplayWidth, so wide characters keep the
 * columns aligned. SummaryTable lays its rows out through ColumnTable and appends CountsLine. For
 * stopped or never started targets it adds WayBackOf, which builds each per-target command from
 * TargetOptions.
 */
#include "FleetReport.h"

#include "CommandLineAdvice.h"
#include "JsonEvents.h"
#include "TerminalSurfaces.h"
#include "UpdateOutcome.h"

#include <algorithm>

namespace kx4::cli {
namespace {

// Cells of the StatusLine bar; at 45% it holds 20*45/100 = 9 '#' and 11 '.'.
constexpr int kBarWidth = 20;
constexpr int kColumnGap = 2;

}  // namespace

// Counts each UTF-16 unit as one column, or two when it falls in the listed East Asian wide
// ranges; "ab" followed by one CJK ideograph gives 4.
int DisplayWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

namespace {

// Never truncates: text already wider than `width` comes back unchanged because the pad count is
// clamped at zero.
QString Padded(const QString& text, int width)
{
    return text + QString(std::max(0, width - DisplayWidth(text)), QLatin1Char(' '));
}

// A field for the terminal: a dash when empty; the device's text shown safely.
QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : TerminalText(text);
}

// Milliseconds as seconds with one decimal, e.g. 14234 gives "14.2 s".
QString Seconds(qint64 ms)
{
    return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
}

}  // namespace

// The number of widths comes from the first row, so no later row may have more cells than the
// heading.
QString ColumnTable(const QList<QStringList>& rows)
{
    QList<int> widths(rows.isEmpty() ? 0 : rows.first().size(), 0);
    for (const QStringList& row : rows) {
        for (int column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(row.at(column)));
        }
    }
    QString table;
    for (const QStringList& row : rows) {
        QString line;
        for (int column = 0; column < row.size(); ++column) {
            // Every cell but the last is padded to its column's widest cell plus the gap, so a
            // line carries no trailing spaces; "ab" in a 6-wide column becomes "ab" and 6 spaces.
            line += column + 1 < row.size() ? Padded(row.at(column), widths[column] + kColumnGap) : row.at(column);
        }
        table += line + QLatin1Char('\n');
    }
    return table;
}

CliOptions TargetOptions(const CliOptions& fleet, const FleetTarget& target)
{
    // A copy of the fleet's options with the command forced to Update, so even an inventory run
    // yields update commands for each R/W.
    CliOptions options = fleet;
    options.command = Command::Update;
    options.host = target.address;
    options.port = target.port;
    return options;
}

// The checks run in order and the first match wins: never started, settings not restored, ended OK
// or skipped, stopped while erasing, writing or verifying, stopped at the restart, ended without a
// result, and finally not written.
TargetWayBack WayBackOf(const TargetRun& run, const CliOptions& fleet)
{
    const CliOptions options = TargetOptions(fleet, run.target);
    const QString update = UpdateCommandLine(options, false);
    const bool halfWritten = run.failingStep == UpdateStep::Erase || run.failingStep == UpdateStep::Write ||
                             run.failingStep == UpdateStep::Verify;
    // Interrupt marks every target not yet started this way, so those targets are answered before
    // any step is examined.
    if (run.result == TargetResult::NotStarted) {
        return {QStringLiteral("not touched"), update};
    }
    if (SettingsNotRestored(run)) {
        if (!run.settingsBackup.isEmpty()) {
            return {QStringLiteral("written, settings not restored (backup kept)"),
                    SettingsRestoreCommandLine(options, run.settingsBackup)};
        }
        return {QStringLiteral("written, not answering after the restart (settings not saved)"),
                QStringLiteral("check it, then: ") + update};
    }
    if (run.result == TargetResult::Ok || run.result == TargetResult::Skipped) {
        return {run.result == TargetResult::Ok ? QStringLiteral("updated before it stopped")
                                               : QStringLiteral("not touched (current)"),
                QString()};
    }
    // A stop during erase, write or verify may leave the flash partly rewritten, so the advice
    // uses the `true` form of the update command after a power cycle.
    if (halfWritten) {
        return {QStringLiteral("half-written, waiting in its boot program"),
                QStringLiteral("power-cycle it, then: ") + UpdateCommandLine(options, true)};
    }
    if (run.failingStep == UpdateStep::Restart) {
        return {QStringLiteral("written, not answering after the restart"),
                QStringLiteral("check it, then: ") + update};
    }
    // FleetRunner stores -1 as the exit code when the child did not exit normally.
    if (run.exitCode < 0 || !run.endedWithoutResult.isEmpty()) {
        return {QStringLiteral("unknown (its child ended without a result): see ") + run.logFile,
                QStringLiteral("power-cycle it, then: ") + update};
    }
    return {QStringLiteral("not written, its firmware unchanged"), update};
}

QString SummaryTable(const QList<TargetRun>& runs, const CliOptions& fleet)
{
    QList<QStringList> rows{{QStringLiteral("target"), QStringLiteral("name"), QStringLiteral("result"),
                             QStringLiteral("failing step"), QStringLiteral("ROM before"), QStringLiteral("ROM after"),
                             QStringLiteral("duration")}};
    for (const TargetRun& run : runs) {
        rows.append({run.target.Endpoint(), run.target.name, TargetResultName(run.result), OrDash(FailingStepText(run)),
                     OrDash(run.romBefore), OrDash(run.romAfter), Seconds(run.durationMs)});
    }
    // The counts line follows the table without a blank line between them.
    QString table = ColumnTable(rows) + CountsLine(runs) + QLatin1Char('\n');
    QStringList notRestored;
    QStringList stopped;
    for (const TargetRun& run : runs) {
        if (SettingsNotRestored(run)) {
            notRestored << QStringLiteral("  %1 %2: %3")
                               .arg(run.target.Endpoint(), run.target.name,
                                    run.settingsBackup.isEmpty()
                                        ? QStringLiteral("no backup (EEPROM not re-initialised): run update again")
                                        : SettingsRestoreCommandLine(TargetOptions(fleet, run.target),
                                                                     run.settingsBackup));
        }
        // stopSent is set only for children that were running when Interrupt came, so this section
        // lists only interrupted runs.
        if (run.stopSent || run.result == TargetResult::NotStarted) {
            const TargetWayBack way = WayBackOf(run, fleet);
            stopped << QStringLiteral("  %1 %2: %3%4")
                           .arg(run.target.Endpoint(), run.target.name, way.state,
                                way.todo.isEmpty() ? QString() : QStringLiteral("; ") + way.todo);
        }
    }
    if (!notRestored.isEmpty()) {
        table += QStringLiteral("settings not restored:\n") + notRestored.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    if (!stopped.isEmpty()) {
        table += QStringLiteral("interrupted, where each R/W stands:\n") + stopped.join(QLatin1Char('\n')) +
                 QLatin1Char('\n');
    }
    return table;
}

// A count for targets with no result yet is held back and appended last, whatever order
// ResultCounts gives.
QString CountsLine(const QList<TargetRun>& runs)
{
    QStringList parts;
    QString pending;  // targets not ended yet follow the results
    for (const auto& [result, count] : ResultCounts(runs)) {
        const QString part = QStringLiteral("%1 %2").arg(count).arg(TargetResultName(result));
        if (result == TargetResult::None) {
            pending = part;
        } else {
            parts << part;
        }
    }
    if (!pending.isEmpty()) {
        parts << pending;
    }
    const QString noun = runs.size() == 1 ? QStringLiteral("target") : QStringLiteral("targets");
    return QStringLiteral("%1 %2: %3").arg(runs.size()).arg(noun, parts.join(QStringLiteral(", ")));
}

QString CompletionLine(const TargetRun& run, int done, int total)
{
    QString detail;
    // An inventory has only the version it read, so no arrow is shown.
    if (run.result == TargetResult::Found) {
        detail = OrDash(run.romBefore) + QStringLiteral(", ");  // an inventory's: nothing was written
    } else if (!run.romBefore.isEmpty() || !run.romAfter.isEmpty()) {
        detail = OrDash(run.romBefore) + QStringLiteral(" -> ") + OrDash(run.romAfter) + QStringLiteral(", ");
    }
    if (const QString failingStep = FailingStepText(run); !failingStep.isEmpty()) {
        // The failing step goes first, e.g. "at write, N468-1.00 -> -, "; the detail always ends
        // with ", " so that it joins the duration inside the parentheses.
        detail = QStringLiteral("at ") + failingStep + QStringLiteral(", ") + detail;
    }
    const QString name = TargetResultName(run.result);
    const QString result = SettingsNotRestored(run) ? name + QStringLiteral(", settings not restored") : name;
    return QStringLiteral("[%1/%2] %3 %4: %5 (%6%7)")
        .arg(done)
        .arg(total)
        .arg(run.target.Endpoint(), run.target.name, result, detail, Seconds(run.durationMs));
}

// The endpoint and name are padded to the shared widths; trimmed() drops the step padding when no
// bar follows.
QString StatusLine(const TargetRun& run, int endpointWidth, int nameWidth)
{
    QString line = Padded(run.target.Endpoint(), endpointWidth) + QLatin1Char(' ') +
                   Padded(run.target.name, nameWidth) + QLatin1Char(' ');
    for (const QString& step : run.stepsDone) {
        line += step + QStringLiteral(" OK  ");
    }
    // Steps are padded to 8 columns, so bars start in the same column whichever step a target is
    // in.
    line += Padded(run.step, 8);
    if (run.progressSeen) {
        const int percent = std::clamp(run.percent, 0, 100);
        const int filled = kBarWidth * percent / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
        // The percentage is right-aligned in three columns, so "  5%" and "100%" keep the same
        // width.
        line += QStringLiteral(" [%1] %2% %3").arg(bar).arg(percent, 3).arg(run.address);
    }
    return line.trimmed();
}

// Both widths are taken over every run, not only the running ones, so the columns do not shift as
// targets start and end.
std::pair<int, int> StatusColumnWidths(const QList<TargetRun>& runs)
{
    int endpoint = 0;
    int name = 0;
    for (const TargetRun& run : runs) {
        endpoint = std::max(endpoint, DisplayWidth(run.target.Endpoint()));
        name = std::max(name, DisplayWidth(run.target.name));
    }
    return {endpoint, name};
}

}  // namespace kx4::cli
