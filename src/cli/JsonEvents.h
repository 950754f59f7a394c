#pragma once

#include "FlashReadCommand.h"
#include "LogPane.h"
#include "OperatorPrompts.h"
#include "RunResult.h"
#include "UpdateOutcome.h"
#include "UpdateView.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kx4::cli {

// `--json`: one compact JSON object per line on stdout, flushed at once. Every event
// carries "event" and "ms" (milliseconds since the stream started).
class JsonEventStream {
public:
    JsonEventStream() { clock_.start(); }
    void Write(QJsonObject event);
    qint64 ElapsedMs() const { return clock_.elapsed(); }

private:
    QElapsedTimer clock_;
};

// {"event":"log","text":...}: exactly the lines the log pane would show.
class JsonLogPane final : public LogPane {
public:
    explicit JsonLogPane(JsonEventStream& events) : events_(events) {}
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString& text) override;

private:
    JsonEventStream& events_;
};

// {"event":"message","kind":"error"|"notice","text":...}: what the window shows in a
// message box.
class JsonPrompts final : public OperatorPrompts {
public:
    explicit JsonPrompts(JsonEventStream& events) : events_(events) {}
    void ShowError(const QString& text) override;
    void ShowNotice(const QString& text) override;
    void SetStatusText(const QString&) override {}

private:
    JsonEventStream& events_;
};

// {"event":"step","step":...,"title":...} when the update enters a step (the title is
// the step's running text), and
// {"event":"progress","step":...,"percent":...,"address":...} for the gauge, at most
// one every kProgressInterval; the last value of a step is sent before the next step.
class JsonUpdateView final : public SilentUpdateView {
public:
    static constexpr qint64 kProgressInterval = 100;  // ms

    explicit JsonUpdateView(JsonEventStream& events) : events_(events) {}
    // A step the command line enters by itself (detection), or one of the update's.
    void BeginStep(UpdateStep step, const QString& title = QString());
    // Sends a progress value still held back by the throttle.
    void Flush();

    void StepStarted(const UpdateStepStarted& step) override;
    void UpdateEnded() override;
    void SetAddressText(const QString& text) override;
    void SetProgress(int percent) override;
    void ProcessEvents() override;

private:
    void Offer();
    void Send();

    JsonEventStream& events_;
    QString step_;
    int percent_ = 0;
    QString address_;
    bool pending_ = false;
    qint64 lastSentMs_ = 0;
};

// What a run of `update` or `detect` leaves for its result event: the session's
// outcomes as they came.
struct RunRecord {
    QString command{};  // "update" or "detect"
    QString target{};   // ADDR:PORT
    DetectionOutcome detection{};
    std::optional<UpdateOutcome> update{};        // unset when the Update command did not run
    std::optional<ReadFlashOutcome> readFlash{};  // unset when the read-flash command did not run
    bool stopRequested = false;  // a stop signal came (exit 130), perhaps held until the update had finished
    QString imageSource{};       // "built-in" or the --image file
    QString imageCrc{};          // the image's checksum, four upper-case hex digits; empty when none was loaded
};

// The exit code of an `update` run whose Update command ran.
int UpdateExitCode(const UpdateOutcome& update);
// The exit code of a `read-flash` run whose command ran.
int ReadFlashExitCode(const ReadFlashOutcome& read);

// What the run's outcomes and exit code make of it: an update that finished OK while a
// stop was held is OK with exit code 130; an interrupted run has failure code 5
// (Stopped). A read-flash run that ran its command names its file instead of the
// update's fields.
RunResult ResultOf(const RunRecord& record, int exitCode, qint64 durationMs);
// Its result event (RunResultJson).
QJsonObject ResultEvent(const RunRecord& record, int exitCode, qint64 durationMs);

}  // namespace kx4::cli
