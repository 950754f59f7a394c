/*
 * Writes the `--json` event stream and turns a run's outcomes into its result.
 * JsonEventStream::Write stamps each event with "ms" and flushes it as one compact line; the log
 * pane, prompts and update view build their events and pass them through it. JsonUpdateView
 * throttles progress: each change marks the value pending and sends it only once kProgressInterval
 * has passed since the last send, and Flush sends what is still held before the next step or at
 * the end. The exit-code functions map outcomes to codes, and ResultOf maps a record and an exit
 * code back to a RunResult verdict.
 */
#include "JsonEvents.h"

#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "LogLines.h"
#include "UpdateSequence.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cstdio>

namespace kx4::cli {
namespace {

// A message box's text may run over several lines; within each, controls go out escaped.
QString MessageText(const QString& text)
{
    // Splitting, escaping each line and rejoining keeps the line breaks as real newlines, which
    // escaping the whole text would turn into \xNN.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = EscapeControls(line);
    }
    return lines.join(QLatin1Char('\n'));
}

RunResult ReadFlashResultOf(const RunRecord& record, const ReadFlashOutcome& read, int exitCode, qint64 durationMs)
{
    // The verdict starts as Interrupted and only the switch below changes it, so an exit code not
    // listed keeps Interrupted along with the read's failing step.
    RunResult result{.command = RunCommand::ReadFlash,
                     .target = record.target,
                     .result = RunVerdict::Interrupted,
                     .exitCode = exitCode,
                     .failingStep = read.failingStep,
                     .romVersionBefore = record.detection.romVersion,
                     .romVersionAfter = read.romVersionAfter,
                     .stopRequested = record.stopRequested,
                     .toolVersion = ProductVersion(),
                     .durationMs = durationMs,
                     .readFlash = true,
                     .file = read.filePath};
    // A read that reports Ok outranks the exit code: a stop held until the read finished exits
    // 130, yet its verdict is Ok.
    switch (read.Ok() ? kExitOk : exitCode) {
        case kExitOk:
            result.result = RunVerdict::Ok;
            result.failingStep = UpdateStep::None;
            break;
        case kExitReaderNotFound:
            // One exit code covers both not found and not supported, and detection's own result
            // tells them apart.
            result.result = record.detection.result == DetectionResult::NotSupported ? RunVerdict::NotSupported
                                                                                     : RunVerdict::NotFound;
            break;
        case kExitUpdateNg:
        // A refused file counts as Ng, and the failing step from the read is kept.
        case kExitBackupFolder:
            result.result = RunVerdict::Ng;
            break;
        default:
            break;
    }
    return result;
}

}  // namespace

void JsonEventStream::Write(QJsonObject event)
{
    // Inserted last, so an "ms" key set by the caller is replaced.
    event.insert(QStringLiteral("ms"), ElapsedMs());
    // Compact JSON holds no newlines, so each event is exactly one line, and the flush lets a
    // reader on a pipe see it at once.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void JsonLogPane::AppendLine(const QString& text)
{
    events_.Write({{"event", "log"}, {"text", EscapeControls(text)}});
}

void JsonPrompts::ShowError(const QString& text)
{
    events_.Write({{"event", "message"}, {"kind", "error"}, {"text", MessageText(text)}});
}

void JsonPrompts::ShowNotice(const QString& text)
{
    events_.Write({{"event", "message"}, {"kind", "notice"}, {"text", MessageText(text)}});
}

void JsonUpdateView::BeginStep(UpdateStep step, const QString& title)
{
    // Flush comes first so the previous step's held-back value goes out under its own step name.
    // Resetting percent and address then makes the first value of the new step a change.
    Flush();
    step_ = UpdateStepName(step);
    percent_ = 0;
    address_.clear();
    QJsonObject event{{"event", "step"}, {"step", step_}};
    if (!title.isEmpty()) {
        event.insert(QStringLiteral("title"), title);
    }
    events_.Write(event);
}

void JsonUpdateView::StepStarted(const UpdateStepStarted& step)
{
    BeginStep(step.step, step.text);
}

void JsonUpdateView::UpdateEnded()
{
    Flush();         // the last step's last value (read-flash ends in its read step)
    // Offers a 0% progress event through the throttle, or nothing when the percent is already 0.
    SetProgress(0);  // the gauge goes back to 0, as the window's does
}

void JsonUpdateView::SetAddressText(const QString& text)
{
    // Unchanged values are dropped, so a repeated gauge update sends no event.
    if (text == address_) {
        return;
    }
    address_ = text;
    Offer();
}

void JsonUpdateView::SetProgress(int percent)
{
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    Offer();
}

void JsonUpdateView::Offer()
{
    pending_ = true;
    // A lastSentMs_ of 0 means nothing has been sent yet, so the first value goes out at once.
    // After that, with a send at 250 ms, a change at 320 stays pending and one at 360 is sent with
    // the latest values.
    if (lastSentMs_ == 0 || events_.ElapsedMs() - lastSentMs_ >= kProgressInterval) {
        Send();
    }
}

void JsonUpdateView::Flush()
{
    if (pending_) {
        Send();
    }
}

void JsonUpdateView::Send()
{
    QJsonObject event{{"event", "progress"}, {"step", step_}, {"percent", percent_}};
    if (!address_.isEmpty()) {
        event.insert(QStringLiteral("address"), address_);
    }
    events_.Write(event);
    // Clamped to at least 1, so a send in the stream's first millisecond is not taken for "never
    // sent".
    lastSentMs_ = std::max<qint64>(events_.ElapsedMs(), 1);
    pending_ = false;
}

void JsonUpdateView::ProcessEvents()
{
    QCoreApplication::processEvents();
}

int UpdateExitCode(const UpdateOutcome& update)
{
    switch (update.result) {
        case UpdateResult::Ok:
        case UpdateResult::Skipped:
            return kExitOk;
        case UpdateResult::NotFound:
        case UpdateResult::NotSupported:
            return kExitReaderNotFound;
        case UpdateResult::InUse:
            return kExitInUse;
        case UpdateResult::Ng:
            // An Ng outcome maps by its failing step: Image and Backup get their own codes, and
            // any other step, like Busy, falls to the generic update NG.
            if (update.failingStep == UpdateStep::Image) {
                return kExitImageFailed;  // refused before anything was sent
            }
            if (update.failingStep == UpdateStep::Backup) {
                return kExitBackupFolder;
            }
            break;
        case UpdateResult::Busy:
            break;
    }
    return kExitUpdateNg;
}

int ReadFlashExitCode(const ReadFlashOutcome& read)
{
    switch (read.result) {
        case ReadFlashResult::Ok:
            return kExitOk;
        case ReadFlashResult::NotFound:
        case ReadFlashResult::NotSupported:
            return kExitReaderNotFound;
        case ReadFlashResult::FileRefused:
            return kExitBackupFolder;
        case ReadFlashResult::Ng:
        case ReadFlashResult::Busy:
            break;
    }
    return kExitUpdateNg;
}

RunResult ResultOf(const RunRecord& record, int exitCode, qint64 durationMs)
{
    // A read-flash outcome takes precedence, and the record's update fields are not used.
    if (record.readFlash) {
        return ReadFlashResultOf(record, *record.readFlash, exitCode, durationMs);
    }
    const UpdateOutcome* update = record.update ? &*record.update : nullptr;
    // Only an update that reached Ok or Ng can have touched the settings; any other result reports
    // NotAttempted.
    const bool updateRan =
        update != nullptr && (update->result == UpdateResult::Ok || update->result == UpdateResult::Ng);
    // Where the run stopped: the update's failing step once it has run, detection before.
    const UpdateStep reached =
        update != nullptr && update->failingStep != UpdateStep::None ? update->failingStep : UpdateStep::Detect;
    // An unknown command name falls back to Update.
    RunResult result{
        .command = RunCommandNamed(record.command).value_or(RunCommand::Update),
        .target = record.target,
        .result = RunVerdict::Interrupted,
        .exitCode = exitCode,
        .failingStep = reached,
        .romVersionBefore = record.detection.romVersion,
        .romVersionAfter = update != nullptr ? update->romVersionAfter : QString(),
        .stopRequested = record.stopRequested,
        .toolVersion = ProductVersion(),
        .durationMs = durationMs,
        .failure = update != nullptr ? update->failure : UpdateFailure::Other,
        // Every run names it: a run that wrote nothing did not touch the settings.
        .settings = updateRan ? update->settings : SettingsRestoreState::NotAttempted,
        .settingsBackup = update != nullptr ? update->settingsBackupPath : QString(),
        .oldFirmware = update != nullptr ? update->firmwareCopyPath : QString(),
        // What the detection found of the R/W: an inventory lists it.
        .modelName = record.detection.modelName.trimmed(),
        // Re-write mode searches nothing: no speed of the R/W was measured.
        .readerSpeed = record.detection.Found() && !record.detection.rewrite ? BitRateOf(record.detection.speed) : 0,
        .imageSource = record.imageSource,
        .imageCrc = record.imageCrc};
    // An update that reports Ok outranks the exit code, so a held stop with exit 130 still yields
    // Ok, or Skipped when the update skipped.
    switch (update != nullptr && update->Ok() ? kExitOk : exitCode) {
        case kExitOk:
            result.result =
                update != nullptr && update->result == UpdateResult::Skipped ? RunVerdict::Skipped : RunVerdict::Ok;
            result.failingStep = UpdateStep::None;
            break;
        case kExitUpdateNg:
            result.result = RunVerdict::Ng;
            break;
        case kExitReaderNotFound:
            result.result = record.detection.result == DetectionResult::NotSupported ? RunVerdict::NotSupported
                                                                                     : RunVerdict::NotFound;
            // Not found always points at detection, whatever step the update named.
            result.failingStep = UpdateStep::Detect;
            break;
        case kExitImageFailed:
            result.result = RunVerdict::Ng;
            result.failingStep = UpdateStep::Image;
            break;
        case kExitBackupFolder:
            result.result = RunVerdict::Ng;
            result.failingStep = UpdateStep::Backup;
            break;
        case kExitInUse:
            result.result = RunVerdict::InUse;
            result.failure = UpdateFailure::InUse;
            break;
        // Any other code, such as 130 from a stop before the update finished, keeps Interrupted
        // and records the failure as Stopped.
        default:
            result.failure = UpdateFailure::Stopped;
            break;
    }
    return result;
}

QJsonObject ResultEvent(const RunRecord& record, int exitCode, qint64 durationMs)
{
    return RunResultJson(ResultOf(record, exitCode, durationMs));
}

}  // namespace kx4::cli
