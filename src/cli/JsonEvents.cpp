#include "JsonEvents.h"

#include "ExitCodes.h"
#include "UpdateSequence.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kx4::cli {
namespace {

// The progress dialog's texts name the update's steps; the JSON events give them
// short names of their own. Program-mode entry runs under the opening text.
struct StepName {
    const char* dialogText;
    const char* step;
};
const std::array<StepName, 6> kStepNames{{
    {"書き込み開始...", "entry"},
    {"書込設定中...", "setup"},
    {"ID照合中...", "id-check"},
    {"イレース中...", "erase"},
    {"ライト中...", "write"},
    {"ベリファイ中...", "verify"},
}};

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
    events_.Write({{"event", "log"}, {"text", text}});
}

void JsonPrompts::ShowError(const QString& text)
{
    events_.Write({{"event", "message"}, {"kind", "error"}, {"text", text}});
}

void JsonPrompts::ShowNotice(const QString& text)
{
    events_.Write({{"event", "message"}, {"kind", "notice"}, {"text", text}});
}

void JsonUpdateView::BeginStep(const QString& step, const QString& title)
{
    Flush();
    step_ = step;
    percent_ = 0;
    address_.clear();
    QJsonObject event{{"event", "step"}, {"step", step}};
    if (!title.isEmpty()) {
        event.insert(QStringLiteral("title"), title);
    }
    events_.Write(event);
}

void JsonUpdateView::SetDialogMainText(const QString& text, TextColour)
{
    for (const StepName& name : kStepNames) {
        if (text == QString::fromUtf8(name.dialogText)) {
            BeginStep(QString::fromLatin1(name.step), text);
            return;
        }
    }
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

QString FailingStep(const QString& reachedStep, int failureCode)
{
    if (reachedStep == QStringLiteral("verify") && failureCode != static_cast<int>(UpdateFailure::Verify)) {
        return QStringLiteral("restart");
    }
    return reachedStep;
}

QJsonObject ResultEvent(const RunRecord& record, int exitCode, const QString& reachedStep, qint64 durationMs)
{
    QString result = kResultInterrupted;
    QString failingStep = reachedStep;
    int failureCode = record.failureCode;
    switch (record.updateOk ? kExitOk : exitCode) {
        case kExitOk:
            result = record.skipped ? kResultSkipped : kResultOk;
            failingStep.clear();
            break;
        case kExitUpdateNg:
            result = kResultNg;
            failingStep = FailingStep(reachedStep, record.failureCode);
            break;
        case kExitReaderNotFound:
            result = record.notSupported ? kResultNotSupported : kResultNotFound;
            failingStep = QStringLiteral("detect");
            break;
        case kExitImageFailed:
            result = kResultNg;
            failingStep = QStringLiteral("image");
            break;
        case kExitBackupFolder:
            result = kResultNg;
            failingStep = QStringLiteral("backup");
            break;
        default:
            failureCode = static_cast<int>(UpdateFailure::Stopped);
            break;
    }
    const auto textOrNull = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    return {{"event", "result"},
            {"command", record.command},
            {"target", record.target},
            {"result", result},
            {"exitCode", exitCode},
            {"failureCode", failureCode},
            {"failingStep", textOrNull(failingStep)},
            {"romVersionBefore", textOrNull(record.romBefore)},
            {"romVersionAfter", textOrNull(record.romAfter)},
            {"settings", textOrNull(record.settings)},
            {"settingsBackup", textOrNull(record.settingsBackup)},
            {"stopRequested", record.stopRequested},
            {"durationMs", durationMs}};
}

}  // namespace kx4::cli
