/*
 * Turns what became of each fleet target into the summary's words and the JSON report.
 * TakeChildResult copies a child's RunResult into its TargetRun and maps the verdict through
 * TargetResultOf. The state, failing-step, flash and settings helpers then read fields off that
 * TargetRun. ReportJson builds one object per run, in the order of the runs, together with the
 * counts and the run's details. InventoryReportJson takes that same report and adds the inventory
 * fields to each target by its position.
 */
#include "FleetResults.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace kx4 {
namespace {

// Local time with its offset from UTC, e.g. 2026-12-13T20:05:31.250+09:00, so that reports
// gathered from several sites compare.
QString WithTimeZone(const QDateTime& time)
{
    // Moving the time to a fixed offset equal to its own keeps the same instant while making the
    // ISO text carry the offset.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonValue TextOrNull(const QString& text)
{
    // An empty text goes into the report as JSON null, not "".
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The settings of a target as the report names them: as its child said; untouched
// when it never ran, unknown when its child ended without a result.
QJsonValue SettingsField(const TargetRun& run)
{
    // The child's own account of the settings always wins.
    if (run.settings) {
        return SettingsRestoreStateName(*run.settings);
    }
    // A target that has not ended yet gets JSON null.
    if (run.result == TargetResult::None) {
        return {};
    }
    // NotStarted means no child touched the R/W. Any other ended result without a settings
    // account, such as a read-flash run or a child that gave no result, is reported as "unknown".
    return run.result == TargetResult::NotStarted ? SettingsRestoreStateName(SettingsRestoreState::NotAttempted)
                                                  : QStringLiteral("unknown");
}

}  // namespace

QString TargetResultName(TargetResult result)
{
    switch (result) {
        case TargetResult::None:
            // None gives an empty name, which TextOrNull turns into null in the report.
            break;
        case TargetResult::Ok:
            return RunVerdictName(RunVerdict::Ok);
        case TargetResult::Found:
            return QStringLiteral("found");
        case TargetResult::Ng:
            return RunVerdictName(RunVerdict::Ng);
        case TargetResult::NotFound:
            return RunVerdictName(RunVerdict::NotFound);
        case TargetResult::NotSupported:
            return RunVerdictName(RunVerdict::NotSupported);
        case TargetResult::Busy:
            return QStringLiteral("busy");
        case TargetResult::Skipped:
            return RunVerdictName(RunVerdict::Skipped);
        case TargetResult::Interrupted:
            return RunVerdictName(RunVerdict::Interrupted);
        case TargetResult::NotStarted:
            return QStringLiteral("not started");
    }
    return {};
}

TargetResult TargetResultOf(RunVerdict verdict, bool inventory)
{
    switch (verdict) {
        case RunVerdict::Ok:
            // A detection that succeeds is counted as "found" in an inventory, so it is never
            // counted as an update that went OK.
            return inventory ? TargetResult::Found : TargetResult::Ok;
        case RunVerdict::Ng:
            return TargetResult::Ng;
        case RunVerdict::NotFound:
            return TargetResult::NotFound;
        case RunVerdict::NotSupported:
            return TargetResult::NotSupported;
        case RunVerdict::Skipped:
            return TargetResult::Skipped;
        case RunVerdict::Interrupted:
            return TargetResult::Interrupted;
        case RunVerdict::InUse:
            // InUse falls through to Busy below.
            break;
    }
    // Another client held its device server: left alone, to be run again later.
    return TargetResult::Busy;
}

void TakeChildResult(TargetRun& run, const RunResult& result, bool inventory)
{
    run.result = TargetResultOf(result.result, inventory);
    run.failingStep = result.failingStep;
    // Once the child gave a result, FailingStepText names the step instead of a leftover "how it
    // ended" text.
    run.endedWithoutResult.clear();
    run.failure = result.failure;
    run.romBefore = result.romVersionBefore;
    run.romAfter = result.romVersionAfter;
    // read-flash's result says nothing of the settings.
    run.settings = result.readFlash ? std::nullopt : std::optional(result.settings);
    run.settingsBackup = result.settingsBackup;
    run.stopRequested = result.stopRequested;
    run.modelName = result.modelName;
    run.readerSpeed = result.readerSpeed;
    run.oldFirmware = result.oldFirmware;
    run.imageSource = result.imageSource;
    run.imageCrc = result.imageCrc;
}

QString FailingStepText(const TargetRun& run)
{
    // How a child ended without a result takes precedence over any failing step.
    return run.endedWithoutResult.isEmpty() ? UpdateStepName(run.failingStep) : run.endedWithoutResult;
}

QString TargetState(const TargetRun& run)
{
    // A running target shows its current step, whatever its result field holds.
    if (run.running) {
        return QStringLiteral("running: ") + run.step;
    }
    if (run.result == TargetResult::NotStarted) {
        return TargetResultName(TargetResult::NotStarted);  // the run was interrupted before its turn
    }
    return run.result == TargetResult::None ? QStringLiteral("pending") : QStringLiteral("ended");
}

bool FlashWritten(const TargetRun& run)
{
    // Found never counts here, so an inventory's detections report nothing written.
    if (run.result == TargetResult::Ok) {
        return true;
    }
    // A child that gave no result has endedWithoutResult set, so it is never counted as written,
    // even if it died while writing.
    const bool writingStep = run.endedWithoutResult.isEmpty() &&
                             (run.failingStep == UpdateStep::Erase || run.failingStep == UpdateStep::Write ||
                              run.failingStep == UpdateStep::Verify || run.failingStep == UpdateStep::Restart);
    return (run.result == TargetResult::Ng || run.result == TargetResult::Interrupted) && writingStep;
}

bool FleetSucceeded(const QList<TargetRun>& runs)
{
    // For an empty list of runs this is true.
    return std::all_of(runs.begin(), runs.end(), [](const TargetRun& run) {
        return run.result == TargetResult::Ok || run.result == TargetResult::Skipped ||
               run.result == TargetResult::Found;
    });
}

bool SettingsNotRestored(const TargetRun& run)
{
    // A target whose child gave no settings account compares unequal to NotRestored and gives
    // false.
    return run.settings == SettingsRestoreState::NotRestored;
}

QList<std::pair<TargetResult, int>> ResultCounts(const QList<TargetRun>& runs)
{
    QList<std::pair<TargetResult, int>> counts;
    // This loop walks the enum's values from None to NotStarted, so it depends on TargetResult
    // staying contiguous in declaration order.
    for (int value = static_cast<int>(TargetResult::None); value <= static_cast<int>(TargetResult::NotStarted);
         ++value) {
        const auto result = static_cast<TargetResult>(value);
        const auto count =
            std::count_if(runs.begin(), runs.end(), [&](const TargetRun& r) { return r.result == result; });
        if (count > 0) {
            counts.append({result, static_cast<int>(count)});
        }
    }
    return counts;
}

QJsonObject ReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs)
{
    QJsonArray targets;
    QJsonObject counts;
    int written = 0;
    for (const TargetRun& run : runs) {
        const bool started = run.started;
        // NotStarted counts as ended, but such a target has started false, so it gets no exit code
        // and no log.
        const bool ended = run.result != TargetResult::None;
        written += FlashWritten(run) ? 1 : 0;
        targets.append(QJsonObject{{"target", run.target.Endpoint()},
                                   {"address", run.target.address},
                                   {"port", run.target.port},
                                   {"name", run.target.name},
                                   {"line", run.target.line},
                                   {"state", TargetState(run)},
                                   {"result", TextOrNull(TargetResultName(run.result))},
                                   {"failingStep", TextOrNull(FailingStepText(run))},
                                   {"failureCode", static_cast<int>(run.failure)},
                                   {"romVersionBefore", TextOrNull(run.romBefore)},
                                   {"romVersionAfter", TextOrNull(run.romAfter)},
                                   {"settings", SettingsField(run)},
                                   {"settingsBackup", TextOrNull(run.settingsBackup)},
                                   {"oldFirmware", TextOrNull(run.oldFirmware)},
                                   {"stopRequested", run.stopRequested},
                                   {"durationMs", run.durationMs},
                                   // A target never started has no child's exit code and no log file.
                                   {"exitCode", started && ended ? QJsonValue(run.exitCode) : QJsonValue()},
                                   {"log", started ? QJsonValue(run.logFile) : QJsonValue()}});
    }
    for (const auto& [result, count] : ResultCounts(runs)) {
        // Pending and running targets (None) are left out of the counts.
        if (result != TargetResult::None) {
            counts.insert(TargetResultName(result), count);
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

std::optional<bool> WouldUpdate(const TargetRun& run, const QString& skipIfVersion)
{
    // For example, with no --skip-if-version, a target that was not found, or one that was found
    // but whose ROM version is unknown, this gives null.
    if (skipIfVersion.isEmpty() || run.result != TargetResult::Found || run.romBefore.isEmpty()) {
        return std::nullopt;
    }
    // true means the R/W's version is not the given one, so an update would write it.
    return !IsCurrentVersion(run.romBefore, skipIfVersion);
}

QJsonObject InventoryReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs, const QString& skipIfVersion)
{
    QJsonObject report = ReportJson(info, runs);
    QJsonArray targets = report.value(QStringLiteral("targets")).toArray();
    // This pairs report entries with runs by index, which works because ReportJson appends one
    // object per run in the same order.
    for (int i = 0; i < runs.size() && i < targets.size(); ++i) {
        const TargetRun& run = runs.at(i);
        QJsonObject target = targets.at(i).toObject();
        target.insert(QStringLiteral("modelName"), run.modelName.isEmpty() ? QJsonValue() : QJsonValue(run.modelName));
        target.insert(QStringLiteral("readerSpeed"), run.readerSpeed > 0 ? QJsonValue(run.readerSpeed) : QJsonValue());
        const std::optional<bool> wouldUpdate = WouldUpdate(run, skipIfVersion);
        target.insert(QStringLiteral("wouldUpdate"), wouldUpdate ? QJsonValue(*wouldUpdate) : QJsonValue());
        // toObject() returns a copy, so the changed object is put back into the array, and the
        // array back into the report below.
        targets[i] = target;
    }
    report.insert(QStringLiteral("targets"), targets);
    report.insert(QStringLiteral("detectOnly"), true);
    report.insert(QStringLiteral("skipIfVersion"), skipIfVersion.isEmpty() ? QJsonValue() : QJsonValue(skipIfVersion));
    return report;
}

}  // namespace kx4
