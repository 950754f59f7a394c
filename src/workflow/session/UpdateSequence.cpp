#include "UpdateSequence.h"

#include "ByteLink.h"
#include "FirmwareImage.h"
#include "OperatorPrompts.h"
#include "ReaderDetection.h"
#include "RwCommands.h"
#include "UpdateAdvice.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <exception>
#include <optional>

namespace kx4 {
namespace {

// The update's texts, translated where they are shown (the language is chosen after
// static initialisation).
const char* const kNoRomData =
    QT_TRANSLATE_NOOP("kx4::UpdateSequence", "ＲＯＭデータがありません。読み込んでから再実行してください");
const char* const kBackupFolderRefused =
    QT_TRANSLATE_NOOP("kx4::UpdateSequence",
                      "R/Wの設定のバックアップを保存できないため、アップデートを開始しません。"
                      "保存先のフォルダを確認してください。");
const char* const kDoNotSwitchOff = QT_TRANSLATE_NOOP("kx4::UpdateSequence", "書き込み中は、電源を切らないでください");
const char* const kStarting = QT_TRANSLATE_NOOP("kx4::UpdateSequence", "書き込み開始...");
const char* const kFinishedLog = QT_TRANSLATE_NOOP("kx4::UpdateSequence", "アップデートが正常に終了しました。");
const char* const kFinishedDialog = QT_TRANSLATE_NOOP("kx4::UpdateSequence", "アップデートが正常に終了しました");
const char* const kFailedLog = QT_TRANSLATE_NOOP("kx4::UpdateSequence", "アップデートに失敗しました。");
const char* const kFailedDialog = QT_TRANSLATE_NOOP("kx4::UpdateSequence", "アップデートに失敗しました");
const char* const kOldFirmwareNotKept =
    QT_TRANSLATE_NOOP("kx4::UpdateSequence",
                      "元のファームウェアを保存できなかったため、イレースせずに終了します。"
                      "R/Wのファームウェアは元のままです。");
const char* const kStoppedBeforeErase = QT_TRANSLATE_NOOP(
    "kx4::UpdateSequence", "中断したため、イレースせずに終了します。R/Wのファームウェアは元のままです。");

QString Tr(const char* text)
{
    return QCoreApplication::translate("kx4::UpdateSequence", text);
}

// The update's rows: the opening, the rewrite, and, when the old firmware is to be
// kept (fKeepOldFirmware), its read before anything is erased.
constexpr std::array<const BootStep*, 5> kUpdateSteps{&boot_steps::kSetup, &boot_steps::kIdCheck, &boot_steps::kErase,
                                                      &boot_steps::kWrite, &boot_steps::kVerify};
constexpr std::array<const BootStep*, 6> kUpdateKeepingOldSteps{&boot_steps::kSetup,           &boot_steps::kIdCheck,
                                                                &boot_steps::kKeepOldFirmware, &boot_steps::kErase,
                                                                &boot_steps::kWrite,           &boot_steps::kVerify};

}  // namespace

UpdateSequence::UpdateSequence(const UpdateContext& context, UpdateSteps& steps, UpdateView& view,
                               const SessionLog& log, const RunSettings& settings)
    : context_(context),
      steps_(steps),
      view_(view),
      log_(log),
      settings_(settings),
      session_({context.link, steps, context.reader, view, log, settings})
{
}

const UpdateOutcome& UpdateSequence::Run(const UpdateOptions& options)
{
    const ExchangeLock::Scope exchange(context_.exchange);
    if (!exchange.Acquired()) {
        outcome_ = {.result = UpdateResult::Busy};
        return outcome_;
    }
    const ReaderState& reader = context_.reader;
    if (reader.ReaderFound == 0) {
        context_.prompts.ShowError(reader.LastMessage);
        UpdateResult result = reader.NotSupported ? UpdateResult::NotSupported : UpdateResult::NotFound;
        if (reader.DeviceServerInUse) {
            result = UpdateResult::InUse;
        }
        outcome_ = {.result = result,
                    .failure = reader.DeviceServerInUse ? UpdateFailure::InUse : UpdateFailure::Other,
                    .failingStep = UpdateStep::Detect,
                    .romVersionBefore = FieldText(reader.RomVersion)};
        return outcome_;
    }
    if (IsCurrentVersion(FieldText(reader.RomVersion), options.skipIfVersion)) {
        log_.AddLog(QStringLiteral("SKIP: ROM Version %1 is current, nothing written").arg(options.skipIfVersion),
                    true);
        outcome_ = {.result = UpdateResult::Skipped, .romVersionBefore = options.skipIfVersion};
        return outcome_;
    }
    RunUpdate();
    return outcome_;
}

bool UpdateSequence::Refuse(UpdateStep step)
{
    outcome_.failingStep = step;
    return false;
}

bool UpdateSequence::RunUpdate()
{
    QElapsedTimer clock;
    clock.start();
    bool result = true;
    stepFailure_ = UpdateFailure::Other;
    // Only a ROM version read back after the restart counts as the one after.
    outcome_ = {.romVersionBefore = FieldText(context_.reader.RomVersion)};
    step_ = UpdateStep::Entry;
    inRestoreWindow_ = false;
    stopCutTheSteps_ = false;
    // An image with nothing to program, or one that is not this R/W's firmware,
    // would erase the R/W and leave it unreachable: refused before anything is sent.
    outcome_.imageRefusal = context_.acceptance.CheckForUpdate(context_.image);
    if (outcome_.imageRefusal == ImageRefusal::NoData) {
        log_.AddLog(Tr(kNoRomData), true);
        return Refuse(UpdateStep::Image);
    }
    if (outcome_.imageRefusal != ImageRefusal::None) {
        log_.AddLog(ImageRefusalText(outcome_.imageRefusal), true);
        context_.prompts.ShowError(ImageRefusalText(outcome_.imageRefusal));
        return Refuse(UpdateStep::Image);
    }
    // The settings backup must not fail after the flash was rewritten, nor the copy
    // of the old firmware before it is erased.
    const bool keepsSettings = settings_.fCpuProg != 0 && settings_.fInit != 0;
    if ((keepsSettings || settings_.fKeepOldFirmware != 0) && !steps_.PrepareBackupFolder()) {
        const QString refusal = steps_.BackupRefusal();
        context_.prompts.ShowError(refusal.isEmpty() ? Tr(kBackupFolderRefused) : refusal);
        return Refuse(UpdateStep::Backup);
    }
    // In re-write mode no search has looked at the device server: another client (a
    // tool on another PC in the middle of its own write) may hold it, and the speed
    // switch to the boot program would spoil that write.
    if (context_.reader.RewriteMode != 0 && !ClaimDeviceServer()) {
        return false;
    }
    log_.AddLog(QString(), true);
    view_.UpdateStarted(Tr(kDoNotSwitchOff));
    view_.StepStarted({.step = UpdateStep::Entry, .text = Tr(kStarting)});

    // From here on the closing steps run however the steps end. An exception
    // makes the result NG and reaches the operator after the closing steps.
    QString exceptionText;
    try {
        result = RunDeviceSteps();
        // A stop held over the restore window did not cut the steps; one before it did.
        stopCutTheSteps_ = stopCutTheSteps_ || (!inRestoreWindow_ && context_.link.Cancelled());
    } catch (const std::exception& e) {
        result = false;
        exceptionText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        result = false;
        exceptionText = QStringLiteral("unknown error");
    }

    keepingOldFirmware_ = false;  // also when an exception left the read
    Report(result);
    view_.ProcessEvents();
    view_.UpdateEnded();
    outcome_.result = result ? UpdateResult::Ok : UpdateResult::Ng;
    outcome_.failure = !result && stopCutTheSteps_ ? UpdateFailure::Stopped : stepFailure_;
    outcome_.failingStep = result ? UpdateStep::None : step_;
    // A stop held over the restore window has taken effect by now.
    outcome_.stopRequested = context_.link.Cancelled();
    outcome_.durationMs = clock.elapsed();
    if (!exceptionText.isEmpty()) {
        context_.prompts.ShowError(exceptionText);
    }
    return result;
}

bool UpdateSequence::ClaimDeviceServer()
{
    const LinkFailure failure = context_.link.ClaimLinkTarget();
    if (!failure.Failed()) {
        return true;
    }
    const tagTCPIPPara& target = context_.reader.LinkTarget;
    const QString endpoint = QStringLiteral("%1:%2").arg(target.IPAddress).arg(target.ClientPort);
    const bool inUse = failure.kind == LinkFailureKind::InUse;
    const QString text =
        inUse ? ReaderDetection::InUseText(endpoint) : ReaderDetection::NotFoundText(endpoint, failure);
    log_.AddLog(text, true);
    context_.prompts.ShowError(text);
    outcome_.result = inUse ? UpdateResult::InUse : UpdateResult::NotFound;
    outcome_.failure = inUse ? UpdateFailure::InUse : UpdateFailure::Other;
    return Refuse(inUse ? UpdateStep::Entry : UpdateStep::Detect);
}

bool UpdateSequence::RunDeviceSteps()
{
    const bool cpuProg = settings_.fCpuProg != 0;
    session_.Begin({.keepTop = cpuProg, .primaryIdFirst = cpuProg, .stopRequested = [this] { return StopWaits(); }});

    // Program mode through the R/W's own firmware.
    if (!session_.Enter(cpuProg && context_.reader.RewriteMode == 0)) {
        return false;
    }
    // Held while the old firmware is read and the R/W goes back to it, and from
    // before the device's CRC is asked for (a stop in the last pass of its wait must
    // not cut the restart that follows) to the end of the write-back.
    std::optional<CancelGate::Hold> restoreWindow;
    BootStepHooks hooks;
    hooks.starting = [&](const BootStep& row) {
        step_ = row.step;
        if (cpuProg && row.step == UpdateStep::Verify) {
            restoreWindow.emplace(context_.restoreWindow);
            inRestoreWindow_ = true;
            stopCutTheSteps_ = context_.link.Cancelled();  // it came before the window began
        }
        if (row.step == UpdateStep::Read) {
            // Nothing is erased yet: a stop ends the read, and the R/W goes back to its
            // old firmware before the stop takes effect.
            restoreWindow.emplace(context_.restoreWindow);
            keepingOldFirmware_ = true;
        }
    };
    hooks.ended = [&](const BootStep& row, bool ok, bool stopped) {
        if (row.step == UpdateStep::Read) {
            outcome_.firmwareCopyPath = steps_.LastFirmwareCopyPath();
        }
        if (!ok || stopped) {
            stepFailure_ = row.failure;
            return;
        }
        if (row.step == UpdateStep::Read) {
            restoreWindow.reset();
            keepingOldFirmware_ = false;
        }
    };
    const bool allRan = settings_.fKeepOldFirmware != 0 ? session_.RunSteps(kUpdateKeepingOldSteps, hooks)
                                                        : session_.RunSteps(kUpdateSteps, hooks);
    if (!allRan) {
        if (step_ == UpdateStep::Read) {
            LeaveFlashUntouched(cpuProg);
        }
        keepingOldFirmware_ = false;
        return false;
    }
    if (!cpuProg) {
        return true;
    }
    // The flash holds the new firmware now: until the write-back has been verified,
    // the R/W's settings are not back. A stop cut here would leave them so unseen,
    // so it waits; the restart, the reconnect and every EEPROM command are bounded
    // by their own time-outs.
    if (settings_.fInit != 0) {
        outcome_.settings = SettingsRestoreState::NotRestored;
    }
    step_ = UpdateStep::Restart;
    return RestartAndReconnect();
}

bool UpdateSequence::StopWaits() const
{
    return context_.restoreWindow != nullptr && context_.restoreWindow->Pending();
}

void UpdateSequence::LeaveFlashUntouched(bool cpuProg)
{
    log_.AddLog(Tr(StopWaits() ? kStoppedBeforeErase : kOldFirmwareNotKept), true);
    if (!cpuProg) {
        return;  // no firmware of the R/W's own took it into the boot program
    }
    // Nothing was erased: the R/W runs its old firmware again, as after read-flash.
    if (session_.Leave() && session_.QueryRomVersion(false)) {
        log_.AddLog(QStringLiteral("ROM Verision : ") + FieldText(context_.reader.RomVersion), true);
    }
}

bool UpdateSequence::RestartAndReconnect()
{
    if (!session_.Leave() || !session_.QueryRomVersion(true)) {
        return false;
    }
    outcome_.romVersionAfter = FieldText(context_.reader.RomVersion);
    bool result = true;
    if (settings_.fInit != 0) {
        result = steps_.RestoreReaderSettings();
        outcome_.settingsBackupPath = steps_.LastBackupPath();
        if (result) {
            outcome_.settings = SettingsRestoreState::Restored;
        }
        log_.AddLog(result ? QStringLiteral("FLASH DATA : OK") : QStringLiteral("FLASH DATA : NG"), true);
        log_.AddLog(QString(), true);
    }
    log_.AddLog(QStringLiteral("ROM Verision : ") + FieldText(context_.reader.RomVersion), true);
    return result;
}

void UpdateSequence::Report(bool ok)
{
    if (ok) {
        log_.AddLog(Tr(kFinishedLog), true);
        log_.AddLog(QString(), true);
        view_.VerdictReached({.ok = true, .headline = Tr(kFinishedDialog)});
        view_.PlaySound(ResultSound::Success);
        if (context_.reader.RewriteMode != 0) {
            view_.SetUpdateCommandsEnabled(false);
        }
        return;
    }
    log_.AddLog(Tr(kFailedLog), true);
    log_.AddLog(QString(), true);
    view_.VerdictReached({.ok = false, .headline = Tr(kFailedDialog)});
    view_.PlaySound(ResultSound::Failure);
    view_.SetUpdateCommandsEnabled(false);
    WriteAdvice();
}

void UpdateSequence::WriteAdvice()
{
    const QString& backup = outcome_.settingsBackupPath;
    if (outcome_.settings == SettingsRestoreState::NotRestored && !backup.isEmpty()) {
        for (const QString& line : notRestoredAdvice_ ? notRestoredAdvice_(backup) : WindowNotRestoredAdviceLines()) {
            log_.AddLog(line, true);
        }
        return;
    }
    for (const QString& line : advice_ ? advice_(stepFailure_) : WindowAdviceLines(stepFailure_)) {
        log_.AddLog(line, true);
    }
}

}  // namespace kx4
