#include "FleetReport.h"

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

QString SummaryTable(const QList<TargetRun>& runs)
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
    for (const TargetRun& run : runs) {
        if (SettingsNotRestored(run)) {
            notRestored << QStringLiteral("  %1 %2: %3")
                               .arg(run.target.Endpoint(), run.target.name,
                                    run.settingsBackup.isEmpty()
                                        ? QStringLiteral("no backup (EEPROM not re-initialised): run update again")
                                        : QStringLiteral("settings-restore --from ") + run.settingsBackup);
        }
    }
    if (!notRestored.isEmpty()) {
        table += QStringLiteral("settings not restored:\n") + notRestored.join(QLatin1Char('\n')) + QLatin1Char('\n');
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
    for (const TargetRun& run : runs) {
        const bool started = run.result != kResultNotStarted;
        targets.append(QJsonObject{{"target", run.target.Endpoint()},
                                   {"address", run.target.address},
                                   {"port", run.target.port},
                                   {"name", run.target.name},
                                   {"line", run.target.line},
                                   {"result", run.result},
                                   {"failingStep", TextOrNull(run.failingStep)},
                                   {"failureCode", run.failureCode},
                                   {"romVersionBefore", TextOrNull(run.romBefore)},
                                   {"romVersionAfter", TextOrNull(run.romAfter)},
                                   {"settings", TextOrNull(run.settings)},
                                   {"settingsBackup", TextOrNull(run.settingsBackup)},
                                   {"stopRequested", run.stopRequested},
                                   {"durationMs", run.durationMs},
                                   // A target never started has no child's exit code and no log file.
                                   {"exitCode", started ? QJsonValue(run.exitCode) : QJsonValue()},
                                   {"log", started ? QJsonValue(run.logFile) : QJsonValue()}});
        counts.insert(run.result, counts.value(run.result).toInt() + 1);
    }
    return {{"targetsFile", info.targetsFile},
            {"jobs", info.jobs},
            {"logDir", info.logDir},
            {"started", WithTimeZone(info.started)},
            {"finished", WithTimeZone(info.finished)},
            {"interrupted", info.interrupted},
            {"exitCode", info.exitCode},
            {"counts", counts},
            {"targets", targets}};
}

}  // namespace kx4::cli
