/*
 * Drives one boot-mode session over the R/W link in a fixed order. Begin resets the state, and
 * Enter leaves the firmware and switches to the boot speed. RunSteps walks a list of BootStep
 * rows, each pairing its texts with a function that calls UpdateSteps and an optional stop test.
 * Leave then restarts the R/W and reconnects at its own speed. run_ carries the options, the stop
 * predicate and the read result from row to row, and failed_ keeps the row that ended the list.
 */
#include "BootSession.h"

#include "AppSettings.h"
#include "ByteLink.h"
#include "EventWait.h"
#include "ReaderState.h"
#include "SessionLog.h"
#include "UpdateSteps.h"
#include "UpdateView.h"

#include <QCoreApplication>

#include <array>

namespace kx4 {
namespace {

// The boot program's bit-rate matching speed.
constexpr SpeedIndex kBootModeSpeed = SpeedIndex::Bps19200;

// Speeds tried after the restart when no speed was detected at start-up.
constexpr std::array<SpeedIndex, 5> kRewriteReconnectOrder{
    SpeedIndex::Bps19200, SpeedIndex::Bps38400, SpeedIndex::Bps9600, SpeedIndex::Bps115200, SpeedIndex::Bps57600};

// A text of the step table, in the language of the run; the table's empty texts stay empty.
QString StepText(const char* text)
{
    // An empty text comes back as an empty QString and is never looked up; other texts are found
    // under the same context their QT_TRANSLATE_NOOP marks use.
    return *text == '\0' ? QString() : QCoreApplication::translate("kx4::BootSession", text);
}

QString StepLine(const QString& paddedName, bool ok)
{
    return paddedName + (ok ? QStringLiteral(": OK") : QStringLiteral(": NG"));
}

// Clears the rewriting flag however the row ends, an exception included.
class RewritingScope {
public:
    // The constructor sets the flag to the row's rewrites value and the destructor clears it, so
    // Rewriting() is true only while an erase or write row runs.
    RewritingScope(bool& flag, bool rewrites) : flag_(flag) { flag_ = rewrites; }
    ~RewritingScope() { flag_ = false; }
    RewritingScope(const RewritingScope&) = delete;
    RewritingScope& operator=(const RewritingScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

namespace boot_steps {

// The fields in order are step, dialog text, title, log name, failure, logsNg, flushFirst,
// rewrites, run and stopped. Among these rows, only the set-up flushes the receive ring first and
// has no title.
const BootStep kSetup{UpdateStep::Setup,
                      QT_TRANSLATE_NOOP("kx4::BootSession", "書込設定中..."),
                      "",
                      QT_TRANSLATE_NOOP("kx4::BootSession", "書込設定   "),
                      UpdateFailure::Other,
                      true,
                      true,
                      false,
                      [](UpdateSteps& steps, BootRun&) { return steps.SetupBootMode(); },
                      nullptr};

const BootStep kIdCheck{UpdateStep::IdCheck,
                        QT_TRANSLATE_NOOP("kx4::BootSession", "ID照合中..."),
                        QT_TRANSLATE_NOOP("kx4::BootSession", "ID照合"),
                        QT_TRANSLATE_NOOP("kx4::BootSession", "ID照合     "),
                        UpdateFailure::IdCode,
                        true,
                        false,
                        false,
                        [](UpdateSteps& steps, BootRun& run) { return steps.CheckIdCode(run.primaryIdFirst); },
                        nullptr};

// A stop that came while the old firmware was read ends the update before the
// erase, even when the read itself completed.
const BootStep kKeepOldFirmware{UpdateStep::Read,
                                QT_TRANSLATE_NOOP("kx4::BootSession", "リード中..."),
                                QT_TRANSLATE_NOOP("kx4::BootSession", "リード"),
                                QT_TRANSLATE_NOOP("kx4::BootSession", "リード     "),
                                UpdateFailure::Other,
                                true,
                                false,
                                false,
                                [](UpdateSteps& steps, BootRun&) { return steps.KeepOldFirmware(); },
                                [](const BootRun& run, bool) { return run.stopRequested && run.stopRequested(); }};

// Only a read the stop cut short counts as stopped: a complete one is kept.
const BootStep kReadFirmware{
    UpdateStep::Read,
    QT_TRANSLATE_NOOP("kx4::BootSession", "リード中..."),
    QT_TRANSLATE_NOOP("kx4::BootSession", "リード"),
    QT_TRANSLATE_NOOP("kx4::BootSession", "リード     "),
    UpdateFailure::Other,
    true,
    false,
    false,
    [](UpdateSteps& steps, BootRun& run) {
        // The result stays in run_.read for whoever runs the rows to use afterwards, and the stop
        // predicate lets the read end early.
        run.read = steps.ReadUserArea(run.stopRequested);
        return run.read.Ok();
    },
    [](const BootRun& run, bool ok) { return !ok && run.read.outcome == FlashReadOutcome::Cancelled; }};

const BootStep kErase{UpdateStep::Erase,
                      QT_TRANSLATE_NOOP("kx4::BootSession", "イレース中..."),
                      QT_TRANSLATE_NOOP("kx4::BootSession", "イレース"),
                      QT_TRANSLATE_NOOP("kx4::BootSession", "イレース   "),
                      UpdateFailure::Erase,
                      true,
                      false,
                      true,
                      [](UpdateSteps& steps, BootRun& run) { return steps.EraseUserArea(run.keepTop); },
                      nullptr};

const BootStep kWrite{UpdateStep::Write,
                      QT_TRANSLATE_NOOP("kx4::BootSession", "ライト中..."),
                      QT_TRANSLATE_NOOP("kx4::BootSession", "ライト"),
                      QT_TRANSLATE_NOOP("kx4::BootSession", "ライト     "),
                      UpdateFailure::Write,
                      true,
                      false,
                      true,
                      [](UpdateSteps& steps, BootRun& run) { return steps.ProgramUserArea(run.keepTop); },
                      nullptr};

// logsNg is false here, so RunSteps adds no NG line for a failed verification. Without keepTop,
// VerifyUserArea is also given false.
const BootStep kVerify{
    UpdateStep::Verify,
    QT_TRANSLATE_NOOP("kx4::BootSession", "ベリファイ中..."),
    QT_TRANSLATE_NOOP("kx4::BootSession", "ベリファイ"),
    QT_TRANSLATE_NOOP("kx4::BootSession", "ベリファイ "),
    UpdateFailure::Verify,
    false,
    false,
    false,
    [](UpdateSteps& steps, BootRun& run) { return run.keepTop ? steps.CheckImageCrc() : steps.VerifyUserArea(false); },
    nullptr};

}  // namespace boot_steps

void BootSession::Begin(BootRun run)
{
    run_ = std::move(run);
    entered_ = false;
    rewriting_ = false;
    failed_ = nullptr;
}

bool BootSession::Enter(bool throughFirmware)
{
    ByteLink& link = context_.link;
    if (throughFirmware) {
        if (!context_.steps.EnterBootMode()) {
            context_.log.AddLog(QStringLiteral("NG: SetProgMode"), true);
            return false;
        }
        // The pause waits ResWaitTime and can be cut short by the link's cancellation; the flush
        // then drops whatever arrived while the R/W switched programs.
        Pause(Millis{context_.settings.ResWaitTime}, &link.Cancellation());
        link.FlushRx();
    }
    entered_ = true;
    // When the reader already runs at the boot speed, the link stays open as it is.
    if (context_.reader.Speed != kBootModeSpeed) {
        // The reader state keeps the R/W's own speed for the reconnect afterwards.
        link.SetLinkSpeed(kBootModeSpeed);
        link.OpenLink();
    }
    return true;
}

bool BootSession::RunSteps(std::span<const BootStep* const> rows, const BootStepHooks& hooks)
{
    for (const BootStep* row : rows) {
        // Each row goes through the same order: shown, flushed if flushFirst, starting hook, run,
        // log line, StepEnded, ended hook, then the decision to go on.
        context_.view.StepStarted(
            {.step = row->step, .text = StepText(row->dialogText), .title = StepText(row->title)});
        if (row->flushFirst) {
            context_.link.FlushRx();
        }
        if (hooks.starting) {
            hooks.starting(*row);
        }
        bool ok = false;
        {
            // The scope closes right after run, so Rewriting() is already false when the stop
            // test, the log and the hooks run.
            const RewritingScope rewriting(rewriting_, row->rewrites);
            ok = row->run(context_.steps, run_);
        }
        // A row without a stop test never counts as stopped. The test is given ok, so it can tell
        // a read cut short from a finished one.
        const bool stopped = row->stopped != nullptr && row->stopped(run_, ok);
        const QString logName = StepText(row->logName);
        // A stop is no fault of the R/W or of its connection.
        if (!ok && stopped) {
            context_.log.AddLog(QCoreApplication::translate("kx4::BootSession", "%1: 中断").arg(logName), true);
        } else if (ok || row->logsNg) {
            context_.log.AddLog(StepLine(logName, ok), true);
        }
        context_.view.StepEnded(row->step);
        if (hooks.ended) {
            hooks.ended(*row, ok, stopped);
        }
        // A failure or a stop ends the list here, so later rows never run; for example, a stop
        // during kKeepOldFirmware means kErase is never reached.
        if (!ok || stopped) {
            failed_ = row;
            return false;
        }
    }
    return true;
}

bool BootSession::Leave()
{
    if (!context_.steps.RestartReader()) {
        context_.log.AddLog(QStringLiteral("NG: Restart"), true);
        return false;
    }
    Pause(Millis{context_.settings.ResWaitTime}, &context_.link.Cancellation());
    ReconnectAtReaderSpeed();
    return true;
}

void BootSession::ReconnectAtReaderSpeed()
{
    ByteLink& link = context_.link;
    ReaderState& reader = context_.reader;
    // Each speed reopens the link, flushes it and asks for the ROM version. reader.Speed follows
    // the speed tried, so afterwards it holds the one that answered, or 57600, the last one, when
    // none did.
    if (reader.RewriteMode != 0) {
        // No speed was detected at start-up: try them all, stop at the first answer.
        for (const SpeedIndex speed : kRewriteReconnectOrder) {
            context_.view.ProcessEvents();
            reader.Speed = speed;
            link.SetLinkSpeed(speed);
            link.OpenLink();
            link.FlushRx();
            if (context_.steps.QueryRomVersion(false)) {
                break;
            }
        }
        return;
    }
    link.SetLinkSpeed(reader.Speed);
    link.OpenLink();
    link.FlushRx();
}

bool BootSession::QueryRomVersion(bool reportSilence)
{
    // The step is always asked with false, so the only NG line comes from here, and only when
    // reportSilence is set.
    if (context_.steps.QueryRomVersion(false)) {
        return true;
    }
    if (reportSilence) {
        context_.log.AddLog(QStringLiteral("NG : Get ROM Version"), true);
    }
    return false;
}

}  // namespace kx4
