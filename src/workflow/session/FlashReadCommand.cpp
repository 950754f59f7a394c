#include "FlashReadCommand.h"

#include "AppSettings.h"
#include "ByteLink.h"
#include "CancelGate.h"
#include "ExchangeLock.h"
#include "FirmwareCopy.h"
#include "LiveUpdateSteps.h"
#include "OperatorPrompts.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "SessionLog.h"
#include "UpdateView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <array>
#include <exception>

namespace kx4 {
namespace {

// read-flash's texts, translated where they are shown.
const char* const kDoNotSwitchOff =
    QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "読み出し中は、電源を切らないでください");
const char* const kStarting = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "読み出し開始...");
const char* const kFinishedLog =
    QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファームウェアの読み出しが正常に終了しました。");
const char* const kFinishedDialog =
    QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファームウェアの読み出しが正常に終了しました");
const char* const kFailedLog = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファームウェアの読み出しに失敗しました。");
const char* const kFailedDialog = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファームウェアの読み出しに失敗しました");
const char* const kStoppedLog = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファームウェアの読み出しを中断しました。");
const char* const kStoppedDialog = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファームウェアの読み出しを中断しました");
const char* const kNoFileWritten = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "ファイルは作成していません。");
const char* const kAdviceCheckConnection =
    QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "R/Wの接続、設定を確認してください。");
const char* const kAdvicePowerCycle = QT_TRANSLATE_NOOP("kx4::FlashReadCommand", "R/Wの電源を入れ直してください。");

QString Tr(const char* text)
{
    return QCoreApplication::translate("kx4::FlashReadCommand", text);
}

// read-flash's rows: the opening, then the memory read of the whole user area.
constexpr std::array<const BootStep*, 3> kReadFlashSteps{&boot_steps::kSetup, &boot_steps::kIdCheck,
                                                         &boot_steps::kReadFirmware};

}  // namespace

FlashReadCommand::FlashReadCommand(const Context& context)
    : context_(context),
      session_({context.link, context.steps, context.reader, context.view, context.log, context.settings})
{
}

ReadFlashOutcome FlashReadCommand::Run(const ReadFlashOptions& options)
{
    const ExchangeLock::Scope exchange(context_.exchange);
    if (!exchange.Acquired()) {
        return {.result = ReadFlashResult::Busy};
    }
    QElapsedTimer clock;
    clock.start();
    const ReaderState& reader = context_.reader;
    outcome_ = {.romVersionBefore = FieldText(reader.RomVersion)};
    // Only the primary ID code is offered first; a stop ends the read between units.
    session_.Begin({.primaryIdFirst = true, .stopRequested = [this] { return context_.gate.Pending(); }});
    if (reader.ReaderFound == 0) {
        context_.prompts.ShowError(reader.LastMessage);
        outcome_.result = reader.NotSupported ? ReadFlashResult::NotSupported : ReadFlashResult::NotFound;
        outcome_.failingStep = UpdateStep::Detect;
        return outcome_;
    }
    // Nothing is read that could not be kept.
    QString problem = FirmwareFileTargetProblem(options.outputPath);
    if (problem.isEmpty()) {
        outFolder_ = FolderHandle::Open(QFileInfo(options.outputPath).absolutePath(), false);
        problem = outFolder_.Error();
    }
    if (!problem.isEmpty()) {
        context_.prompts.ShowError(problem);
        outcome_.result = ReadFlashResult::FileRefused;
        outcome_.failingStep = UpdateStep::OutputFile;
        return outcome_;
    }

    context_.log.AddLog(QString(), true);
    context_.view.UpdateStarted(Tr(kDoNotSwitchOff));
    context_.view.StepStarted({.step = UpdateStep::Entry, .text = Tr(kStarting)});
    bool ok = false;
    // As in the update: an exception makes the result NG, the closing steps still run.
    QString exceptionText;
    try {
        // Once the R/W has left its firmware, a stop ends the read but not the restart.
        const CancelGate::Hold restartFirst(&context_.gate);
        ok = ReadAndRestart(options.outputPath);
        outcome_.stopRequested = context_.gate.Pending();
    } catch (const std::exception& e) {
        exceptionText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        exceptionText = QStringLiteral("unknown error");
    }
    outcome_.stopRequested = outcome_.stopRequested || context_.link.Cancelled();
    outcome_.result = ok ? ReadFlashResult::Ok : ReadFlashResult::Ng;
    Report(ok);
    context_.view.ProcessEvents();
    context_.view.UpdateEnded();
    outcome_.durationMs = clock.elapsed();
    if (!exceptionText.isEmpty()) {
        context_.prompts.ShowError(exceptionText);
    }
    return outcome_;
}

bool FlashReadCommand::ReadAndRestart(const QString& path)
{
    if (!session_.Enter(context_.reader.RewriteMode == 0)) {
        outcome_.failingStep = UpdateStep::Entry;
        return false;
    }
    // The opening runs to its end even after a stop: only the boot program's
    // command state takes the restart.
    BootStepHooks hooks;
    hooks.ended = [this](const BootStep& row, bool ok, bool) {
        if (!ok) {
            outcome_.failingStep = row.step;
        }
    };
    if (!session_.RunSteps(kReadFlashSteps, hooks) && session_.FailedStep() != &boot_steps::kReadFirmware) {
        return false;
    }
    KeepRead(path, session_.Run().read);
    session_.Run().read = {};  // the file has it now, or it is given up
    const bool restarted = RestartReader();
    if (!restarted && outcome_.failingStep == UpdateStep::None) {
        outcome_.failingStep = UpdateStep::Restart;
    }
    return restarted && outcome_.failingStep == UpdateStep::None;
}

void FlashReadCommand::KeepRead(const QString& path, const FlashReadResult& read)
{
    outcome_.read = read.outcome;
    outcome_.failedAddress = read.failedAddress;
    if (!read.Ok()) {
        if (read.outcome == FlashReadOutcome::Failed) {
            context_.log.AddLog(QCoreApplication::translate("kx4::FlashReadCommand",
                                                            "R/Wのファームウェアを読み出せません (アドレス %1)")
                                    .arg(QString::number(read.failedAddress, 16).toUpper()),
                                true);
        }
        context_.log.AddLog(Tr(kNoFileWritten), true);
        return;
    }
    // Written before the restart: what was read is kept even when the R/W does not come back.
    const FileWriteResult written =
        WriteFirmwareCopyAs(outFolder_, QFileInfo(path).fileName(), context_.steps.CopyOrigin(), read);
    if (!written.ok) {
        context_.log.AddLog(
            QCoreApplication::translate("kx4::FlashReadCommand", "ファイルに書き込めません: %1").arg(written.error),
            true);
        outcome_.failingStep = UpdateStep::OutputFile;
        return;
    }
    outcome_.filePath = QFileInfo(written.path).absoluteFilePath();
    context_.log.AddLog(QStringLiteral("Firmware file : %1").arg(outcome_.filePath), true);
}

bool FlashReadCommand::RestartReader()
{
    // As after an update: in re-write mode the R/W's speed is found again.
    if (!session_.Leave() || !session_.QueryRomVersion(true)) {
        return false;
    }
    outcome_.romVersionAfter = FieldText(context_.reader.RomVersion);
    context_.log.AddLog(QStringLiteral("ROM Verision : ") + outcome_.romVersionAfter, true);
    return true;
}

void FlashReadCommand::Report(bool ok)
{
    const SessionLog& log = context_.log;
    // Stopped by the operator and the R/W back in its firmware: nothing to put right.
    const bool stopped = !ok && outcome_.read == FlashReadOutcome::Cancelled && !outcome_.romVersionAfter.isEmpty();
    log.AddLog(Tr(ok ? kFinishedLog : stopped ? kStoppedLog : kFailedLog), true);
    log.AddLog(QString(), true);
    context_.view.VerdictReached({.ok = ok,
                                  .headline = Tr(ok        ? kFinishedDialog
                                                 : stopped ? kStoppedDialog
                                                           : kFailedDialog)});
    context_.view.PlaySound(ok ? ResultSound::Success : ResultSound::Failure);
    if (ok || stopped) {
        return;
    }
    // A stop that left the R/W in its boot program is no connection fault either.
    if (outcome_.read != FlashReadOutcome::Cancelled) {
        log.AddLog(Tr(kAdviceCheckConnection), true);
    }
    // Left in its boot program (the opening or the restart failed), the R/W needs a power cycle.
    if (session_.Entered() && outcome_.romVersionAfter.isEmpty()) {
        log.AddLog(Tr(kAdvicePowerCycle), true);
    }
}

}  // namespace kx4
