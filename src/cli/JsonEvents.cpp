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

// Texts may carry what a device sent: its control characters go out escaped.
QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(EscapeControls(text));
}

// A message box's text may run over several lines; within each, controls go out escaped.
QString MessageText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = EscapeControls(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QJsonObject ReadFlashResultEvent(const RunRecord& record, const ReadFlashOutcome& read, int exitCode, qint64 durationMs)
{
    QString result = kResultInterrupted;
    UpdateStep failingStep = read.failingStep;
    switch (read.Ok() ? kExitOk : exitCode) {
        case kExitOk:
            result = kResultOk;
            failingStep = UpdateStep::None;
            break;
        case kExitReaderNotFound:
            result = record.detection.result == DetectionResult::NotSupported ? kResultNotSupported : kResultNotFound;
            break;
        case kExitUpdateNg:
        case kExitBackupFolder:
            result = kResultNg;
            break;
        default:
            break;
    }
    return {{"event", "result"},
            {"command", record.command},
            {"target", record.target},
            {"result", result},
            {"exitCode", exitCode},
            {"failingStep", TextOrNull(UpdateStepName(failingStep))},
            {"romVersionBefore", TextOrNull(record.detection.romVersion)},
            {"romVersionAfter", TextOrNull(read.romVersionAfter)},
            {"file", TextOrNull(read.filePath)},
            {"stopRequested", record.stopRequested},
            {"toolVersion", ProductVersion()},
            {"durationMs", durationMs}};
}

}  // namespace

void JsonEventStream::Write(QJsonObject event)
{
    event.insert(QStringLiteral("ms"), ElapsedMs());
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
    SetProgress(0);  // the gauge goes back to 0, as the window's does
}

void JsonUpdateView::SetAddressText(const QString& text)
{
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

QJsonObject ResultEvent(const RunRecord& record, int exitCode, qint64 durationMs)
{
    if (record.readFlash) {
        return ReadFlashResultEvent(record, *record.readFlash, exitCode, durationMs);
    }
    const UpdateOutcome* update = record.update ? &*record.update : nullptr;
    const bool updateRan =
        update != nullptr && (update->result == UpdateResult::Ok || update->result == UpdateResult::Ng);
    // Where the run stopped: the update's failing step once it has run, detection before.
    const UpdateStep reached =
        update != nullptr && update->failingStep != UpdateStep::None ? update->failingStep : UpdateStep::Detect;
    QString result = kResultInterrupted;
    UpdateStep failingStep = reached;
    int failureCode = update != nullptr ? static_cast<int>(update->failure) : 0;
    switch (update != nullptr && update->Ok() ? kExitOk : exitCode) {
        case kExitOk:
            result = update != nullptr && update->result == UpdateResult::Skipped ? kResultSkipped : kResultOk;
            failingStep = UpdateStep::None;
            break;
        case kExitUpdateNg:
            result = kResultNg;
            break;
        case kExitReaderNotFound:
            result = record.detection.result == DetectionResult::NotSupported ? kResultNotSupported : kResultNotFound;
            failingStep = UpdateStep::Detect;
            break;
        case kExitImageFailed:
            result = kResultNg;
            failingStep = UpdateStep::Image;
            break;
        case kExitBackupFolder:
            result = kResultNg;
            failingStep = UpdateStep::Backup;
            break;
        case kExitInUse:
            result = kResultInUse;
            failureCode = static_cast<int>(UpdateFailure::InUse);
            break;
        default:
            failureCode = static_cast<int>(UpdateFailure::Stopped);
            break;
    }
    return {{"event", "result"},
            {"command", record.command},
            {"target", record.target},
            {"result", result},
            {"exitCode", exitCode},
            {"failureCode", failureCode},
            {"failingStep", TextOrNull(UpdateStepName(failingStep))},
            {"romVersionBefore", TextOrNull(record.detection.romVersion)},
            {"romVersionAfter", TextOrNull(update != nullptr ? update->romVersionAfter : QString())},
            // Every run names it: a run that wrote nothing did not touch the settings.
            {"settings", SettingsRestoreStateName(updateRan ? update->settings : SettingsRestoreState::NotAttempted)},
            {"settingsBackup", TextOrNull(update != nullptr ? update->settingsBackupPath : QString())},
            {"oldFirmware", TextOrNull(update != nullptr ? update->firmwareCopyPath : QString())},
            {"stopRequested", record.stopRequested},
            // What the detection found of the R/W: an inventory lists it.
            {"modelName", TextOrNull(record.detection.modelName.trimmed())},
            // Re-write mode searches nothing: no speed of the R/W was measured.
            {"readerSpeed", record.detection.Found() && !record.detection.rewrite
                                ? QJsonValue(BitRateOf(record.detection.speed))
                                : QJsonValue()},
            {"toolVersion", ProductVersion()},
            {"imageSource", TextOrNull(record.imageSource)},
            {"imageCrc", TextOrNull(record.imageCrc)},
            {"durationMs", durationMs}};
}

}  // namespace kx4::cli
