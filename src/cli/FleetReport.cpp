#include "FleetReport.h"

#include "CommandLineAdvice.h"
#include "JsonEvents.h"
#include "TerminalSurfaces.h"
#include "UpdateOutcome.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <array>

namespace kx4::cli {
namespace {

constexpr int kBarWidth = 20;
constexpr int kColumnGap = 2;

}  // namespace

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

QString Padded(const QString& text, int width)
{
    return text + QString(std::max(0, width - DisplayWidth(text)), QLatin1Char(' '));
}

// A field for the terminal: a dash when empty; the device's text shown safely.
QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : TerminalText(text);
}

QString Seconds(qint64 ms)
{
    return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
}

// Local time with its offset from UTC, e.g. 2026-12-13T20:05:31.250+09:00, so that reports
// gathered from several sites compare.
QString WithTimeZone(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The results in the order the counts name them; anything else follows.
const std::array<QString, 9> kResultOrder{kResultOk,       kResultFound,        kResultNg,
                                          kResultNotFound, kResultNotSupported, kResultBusy,
                                          kResultSkipped,  kResultInterrupted,  kResultNotStarted};

// The settings of a target whose child gave no word of them: untouched when it never
// ran, unknown when its child ended without a result.
QString SettingsState(const TargetRun& run)
{
    return run.result == kResultNotStarted ? SettingsRestoreStateName(SettingsRestoreState::NotAttempted)
                                           : QStringLiteral("unknown");
}

}  // namespace

bool FleetSucceeded(const QList<TargetRun>& runs)
{
    return std::all_of(runs.begin(), runs.end(), [](const TargetRun& run) {
        return run.result == kResultOk || run.result == kResultSkipped || run.result == kResultFound;
    });
}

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
            line += column + 1 < row.size() ? Padded(row.at(column), widths[column] + kColumnGap) : row.at(column);
        }
        table += line + QLatin1Char('\n');
    }
    return table;
}

QString TargetState(const TargetRun& run)
{
    if (run.running) {
        return QStringLiteral("running: ") + run.step;
    }
    if (run.result == kResultNotStarted) {
        return kResultNotStarted;  // the run was interrupted before its turn
    }
    return run.result.isEmpty() ? QStringLiteral("pending") : QStringLiteral("ended");
}

bool FlashWritten(const TargetRun& run)
{
    static const QStringList kWritingSteps{QStringLiteral("erase"), QStringLiteral("write"), QStringLiteral("verify"),
                                           QStringLiteral("restart")};
    if (run.result == kResultOk) {
        return true;
    }
    return (run.result == kResultNg || run.result == kResultInterrupted) && kWritingSteps.contains(run.failingStep);
}

CliOptions TargetOptions(const CliOptions& fleet, const FleetTarget& target)
{
    CliOptions options = fleet;
    options.command = Command::Update;
    options.host = target.address;
    options.port = target.port;
    return options;
}

TargetWayBack WayBackOf(const TargetRun& run, const CliOptions& fleet)
{
    const CliOptions options = TargetOptions(fleet, run.target);
    const QString update = UpdateCommandLine(options, false);
    static const QStringList kHalfWritten{QStringLiteral("erase"), QStringLiteral("write"), QStringLiteral("verify")};
    if (run.result == kResultNotStarted) {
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
    if (run.result == kResultOk || run.result == kResultSkipped) {
        return {run.result == kResultOk ? QStringLiteral("updated before it stopped")
                                        : QStringLiteral("not touched (current)"),
                QString()};
    }
    if (kHalfWritten.contains(run.failingStep)) {
        return {QStringLiteral("half-written, waiting in its boot program"),
                QStringLiteral("power-cycle it, then: ") + UpdateCommandLine(options, true)};
    }
    if (run.failingStep == QStringLiteral("restart")) {
        return {QStringLiteral("written, not answering after the restart"),
                QStringLiteral("check it, then: ") + update};
    }
    if (run.exitCode < 0 || run.failingStep.startsWith(QStringLiteral("exit ")) ||
        run.failingStep == QStringLiteral("crashed")) {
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
        rows.append({run.target.Endpoint(), run.target.name, run.result, OrDash(run.failingStep), OrDash(run.romBefore),
                     OrDash(run.romAfter), Seconds(run.durationMs)});
    }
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
        if (run.stopSent || run.result == kResultNotStarted) {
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

bool SettingsNotRestored(const TargetRun& run)
{
    return run.settings == SettingsRestoreStateName(SettingsRestoreState::NotRestored);
}

QString CountsLine(const QList<TargetRun>& runs)
{
    QStringList results;
    for (const TargetRun& run : runs) {
        if (!results.contains(run.result)) {
            results.append(run.result);
        }
    }
    std::stable_sort(results.begin(), results.end(), [](const QString& a, const QString& b) {
        const auto rank = [](const QString& r) { return std::find(kResultOrder.begin(), kResultOrder.end(), r); };
        return rank(a) < rank(b);
    });
    QStringList parts;
    for (const QString& result : results) {
        const auto count =
            std::count_if(runs.begin(), runs.end(), [&](const TargetRun& r) { return r.result == result; });
        parts << QStringLiteral("%1 %2").arg(count).arg(result);
    }
    const QString noun = runs.size() == 1 ? QStringLiteral("target") : QStringLiteral("targets");
    return QStringLiteral("%1 %2: %3").arg(runs.size()).arg(noun, parts.join(QStringLiteral(", ")));
}

QString CompletionLine(const TargetRun& run, int done, int total)
{
    QString detail;
    if (run.result == kResultFound) {
        detail = OrDash(run.romBefore) + QStringLiteral(", ");  // an inventory's: nothing was written
    } else if (!run.romBefore.isEmpty() || !run.romAfter.isEmpty()) {
        detail = OrDash(run.romBefore) + QStringLiteral(" -> ") + OrDash(run.romAfter) + QStringLiteral(", ");
    }
    if (!run.failingStep.isEmpty()) {
        detail = QStringLiteral("at ") + run.failingStep + QStringLiteral(", ") + detail;
    }
    const QString result =
        SettingsNotRestored(run) ? run.result + QStringLiteral(", settings not restored") : run.result;
    return QStringLiteral("[%1/%2] %3 %4: %5 (%6%7)")
        .arg(done)
        .arg(total)
        .arg(run.target.Endpoint(), run.target.name, result, detail, Seconds(run.durationMs));
}

QString StatusLine(const TargetRun& run, int endpointWidth, int nameWidth)
{
    QString line = Padded(run.target.Endpoint(), endpointWidth) + QLatin1Char(' ') +
                   Padded(run.target.name, nameWidth) + QLatin1Char(' ');
    for (const QString& step : run.stepsDone) {
        line += step + QStringLiteral(" OK  ");
    }
    line += Padded(run.step, 8);
    if (run.progressSeen) {
        const int percent = std::clamp(run.percent, 0, 100);
        const int filled = kBarWidth * percent / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
        line += QStringLiteral(" [%1] %2% %3").arg(bar).arg(percent, 3).arg(run.address);
    }
    return line.trimmed();
}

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

QJsonObject ReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs)
{
    QJsonArray targets;
    QJsonObject counts;
    int written = 0;
    for (const TargetRun& run : runs) {
        const bool started = run.started;
        const bool ended = !run.result.isEmpty();
        written += FlashWritten(run) ? 1 : 0;
        targets.append(
            QJsonObject{{"target", run.target.Endpoint()},
                        {"address", run.target.address},
                        {"port", run.target.port},
                        {"name", run.target.name},
                        {"line", run.target.line},
                        {"state", TargetState(run)},
                        {"result", TextOrNull(run.result)},
                        {"failingStep", TextOrNull(run.failingStep)},
                        {"failureCode", run.failureCode},
                        {"romVersionBefore", TextOrNull(run.romBefore)},
                        {"romVersionAfter", TextOrNull(run.romAfter)},
                        // A child that ended without a result said nothing of them.
                        {"settings", TextOrNull(run.settings.isEmpty() && ended ? SettingsState(run) : run.settings)},
                        {"settingsBackup", TextOrNull(run.settingsBackup)},
                        {"oldFirmware", TextOrNull(run.oldFirmware)},
                        {"stopRequested", run.stopRequested},
                        {"durationMs", run.durationMs},
                        // A target never started has no child's exit code and no log file.
                        {"exitCode", started && ended ? QJsonValue(run.exitCode) : QJsonValue()},
                        {"log", started ? QJsonValue(run.logFile) : QJsonValue()}});
        if (ended) {
            counts.insert(run.result, counts.value(run.result).toInt() + 1);
        }
    }
    return {{"targetsFile", info.targetsFile},
            {"jobs", info.jobs},
            {"logDir", info.logDir},
            {"toolVersion", info.toolVersion},
            {"imageSource", TextOrNull(info.imageSource)},
            {"imageCrc", TextOrNull(info.imageCrc)},
            {"started", WithTimeZone(info.started)},
            {"finished", info.complete ? QJsonValue(WithTimeZone(info.finished)) : QJsonValue()},
            {"complete", info.complete},
            {"interrupted", info.interrupted},
            {"exitCode", info.complete ? QJsonValue(info.exitCode) : QJsonValue()},
            {"written", written},
            {"counts", counts},
            {"targets", targets}};
}

}  // namespace kx4::cli
