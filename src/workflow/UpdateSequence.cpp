/*
 * Carries out the Update command: under the controller's exchange scope, for a found reader and a
 * loaded image, it disables the window, opens the progress dialog and runs a chain of device
 * steps. The chain is program mode, the switch to the boot speed, boot-mode setup, ID check,
 * erase, write and verify, then, with CPU programming, restart, reconnect, ROM query and the
 * optional settings restore. Each step runs only while result is still true. Afterwards the
 * closing steps report OK or NG, close the dialog and enable the window again, and WriteAdvice
 * picks the NG advice from FailureCode.
 */
#include "UpdateSequence.h"

#include "TFlashWrRXCont.h"

#include <array>
#include <exception>

namespace kx4 {
namespace {

const QString kNoRomData = QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください");
const QString kDoNotSwitchOff = QStringLiteral("書き込み中は、電源を切らないでください");
const QString kStarting = QStringLiteral("書き込み開始...");
const QString kFinishedLog = QStringLiteral("アップデートが正常に終了しました。");
const QString kFinishedDialog = QStringLiteral("アップデートが正常に終了しました");
const QString kFailedLog = QStringLiteral("アップデートに失敗しました。");
const QString kFailedDialog = QStringLiteral("アップデートに失敗しました");
const QString kAdviceCheckConnection = QStringLiteral("R/Wの接続、設定を確認してください。");
const QString kAdvicePowerCycle = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
const QString kAdviceRewrite =
    QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");
const QString kAdviceWriteAgain = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");

// Sets the dialog's main text size while the steps run; the larger size below is for the final OK
// or NG.
constexpr int kDialogTextPoints = 18;
constexpr int kResultTextPoints = 72;
constexpr int kBootModeSpeedIndex = 1;  // 19200 bit/s: the boot program's matching speed

// Speeds tried after the restart when no speed was detected at start-up.
constexpr std::array<int, 5> kRewriteReconnectOrder{1, 2, 0, 4, 3};

// The names arrive padded so that the OK/NG column lines up in the log.
QString StepLine(const QString& paddedName, bool ok)
{
    return paddedName + (ok ? QStringLiteral(": OK") : QStringLiteral(": NG"));
}

}  // namespace

UpdateSequence::UpdateSequence(TFlashWrRXCont& controller, UpdateSteps& steps, UpdateView& view, const MainLog& log,
                               const WindowSettings& settings)
    : controller_(controller), steps_(steps), view_(view), log_(log), settings_(settings)
{
}

// When another exchange is running, this returns false with nothing shown. When no reader was
// found, the controller's last message is shown.
bool UpdateSequence::TB_WriteClick()
{
    TFlashWrRXCont::ExchangeScope exchange(controller_);
    if (!exchange.Acquired()) {
        return false;
    }
    if (controller_.ReaderFound == 0) {
        controller_.ShowLastMessage();
        return false;
    }
    return RunUpdate();
}

// FailureCode is reset first. A missing image returns before the window is disabled or the dialog
// is opened.
bool UpdateSequence::RunUpdate()
{
    bool result = true;
    FailureCode = 0;
    if (!controller_.Image().ImageLoaded()) {
        log_.AddLog(kNoRomData, true);
        return false;
    }
    log_.AddLog(QString(), true);
    view_.SetMainWindowEnabled(false);
    view_.OpenProgressDialog();
    view_.SetDialogMainFontSize(kDialogTextPoints);
    view_.ProcessEvents();
    view_.SetDialogTopText(kDoNotSwitchOff);
    view_.SetDialogMainText(kStarting);
    view_.ProcessEvents();

    // From here on the closing steps run however the steps end. An exception
    // makes the result NG and reaches the operator after the closing steps.
    QString exceptionText;
    // Every path out of the try reaches the closing steps below, which undo the window and dialog
    // changes made above.
    try {
        RunDeviceSteps(result);
    } catch (const std::exception& e) {
        result = false;
        exceptionText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        result = false;
        exceptionText = QStringLiteral("unknown error");
    }

    view_.SetStepTitle(QString());
    view_.SetDialogMainFontSize(kResultTextPoints);
    Report(result);
    view_.ProcessEvents();
    view_.CloseProgressDialog();
    view_.SetStepTitle(QString());
    view_.SetProgress(0);
    view_.SetMainWindowEnabled(true);
    // The error is shown only after the dialog is closed and the window is enabled again.
    if (!exceptionText.isEmpty()) {
        controller_.Prompts().ShowError(exceptionText);
    }
    return result;
}

void UpdateSequence::BeginStep(const QString& dialogText, const QString& title)
{
    view_.SetDialogMainText(dialogText);
    view_.SetStepTitle(title);
    view_.SetAddressText(QString());
    view_.ProcessEvents();
}

bool UpdateSequence::RunDeviceSteps(bool& result)
{
    const bool cpuProg = settings_.fCpuProg != 0;
    view_.SetStepTitle(QString());

    // Program mode through the R/W's own firmware.
    if (cpuProg && controller_.RewriteMode == 0) {
        // This runs only for CPU programming outside re-write mode. After the R/W enters its boot
        // program, the wait and the flush discard any bytes received meanwhile.
        if (steps_.EnterBootMode()) {
            TFlashWrRXCont::Pause(Millis{settings_.ResWaitTime});
            controller_.FlushRx();
        } else {
            log_.AddLog(QStringLiteral("NG: SetProgMode"), true);
            result = false;
        }
    }

    // Skipped when the link index already equals the boot speed index.
    if (result && controller_.SpeedIndex != kBootModeSpeedIndex) {
        // SpeedIndex keeps the R/W's own speed for the reconnect afterwards.
        controller_.SetLinkSpeed(kBootModeSpeedIndex);
        controller_.OpenLink();
    }
    if (result) {
        BeginStep(QStringLiteral("書込設定中..."), QString());
        controller_.FlushRx();
        result = steps_.SetupBootMode();
        log_.AddLog(StepLine(QStringLiteral("書込設定   "), result), true);
    }
    if (result) {
        BeginStep(QStringLiteral("ID照合中..."), QStringLiteral("ID照合"));
        // Each step runs only while result holds, and its failure sets FailureCode 1 to 4 in step
        // order.
        result = steps_.CheckIdCode(cpuProg);
        if (!result) {
            FailureCode = 1;
        }
        log_.AddLog(StepLine(QStringLiteral("ID照合     "), result), true);
    }
    if (result) {
        BeginStep(QStringLiteral("イレース中..."), QStringLiteral("イレース"));
        result = steps_.EraseUserArea(cpuProg);
        if (!result) {
            FailureCode = 2;
        }
        log_.AddLog(StepLine(QStringLiteral("イレース   "), result), true);
    }
    if (result) {
        BeginStep(QStringLiteral("ライト中..."), QStringLiteral("ライト"));
        result = steps_.ProgramUserArea(cpuProg);
        if (!result) {
            FailureCode = 3;
        }
        log_.AddLog(StepLine(QStringLiteral("ライト     "), result), true);
    }
    if (result) {
        BeginStep(QStringLiteral("ベリファイ中..."), QStringLiteral("ベリファイ"));
        // CPU programming checks the image CRC; otherwise the user area is verified.
        result = cpuProg ? steps_.CheckImageCrc() : steps_.VerifyUserArea(false);
        if (result) {
            log_.AddLog(QStringLiteral("ベリファイ : OK"), true);
        } else {
            FailureCode = 4;
        }
    }

    // Restart and reconnect at the R/W's own speed.
    if (result && cpuProg) {
        steps_.RestartReader();
        TFlashWrRXCont::Pause(Millis{settings_.ResWaitTime});
        ReconnectAtReaderSpeed();
        // The ROM query decides result here. With fInit set, the settings restore replaces it, so
        // a failed restore makes the whole update NG.
        if (steps_.QueryRomVersion(false)) {
            result = true;
            if (settings_.fInit != 0) {
                result = steps_.RestoreReaderSettings();
                log_.AddLog(result ? QStringLiteral("FLASH DATA : OK") : QStringLiteral("FLASH DATA : NG"), true);
                log_.AddLog(QString(), true);
            }
            log_.AddLog(QStringLiteral("ROM Verision : ") + TFlashWrRXCont::FieldText(controller_.RomVersion), true);
        } else {
            result = false;
            log_.AddLog(QStringLiteral("NG : Get ROM Version"), true);
        }
        // The port is closed whether or not the R/W answered after the restart.
        controller_.ClosePort();
    }
    return result;
}

// In re-write mode, each index is stored in SpeedIndex before it is tried. SpeedIndex therefore
// ends at the first answering speed, or at the last one tried, 3, when none answers; the caller
// queries once more either way. Outside re-write mode, the link reopens at the SpeedIndex kept
// from start-up.
void UpdateSequence::ReconnectAtReaderSpeed()
{
    if (controller_.RewriteMode != 0) {
        // No speed was detected at start-up: try them all, stop at the first answer.
        for (const int speedIndex : kRewriteReconnectOrder) {
            view_.ProcessEvents();
            controller_.SpeedIndex = speedIndex;
            controller_.SetLinkSpeed(speedIndex);
            controller_.OpenLink();
            controller_.FlushRx();
            if (steps_.QueryRomVersion(false)) {
                break;
            }
        }
        return;
    }
    controller_.SetLinkSpeed(controller_.SpeedIndex);
    controller_.OpenLink();
    controller_.FlushRx();
}

// After OK, the update commands are disabled only in re-write mode. After NG they are always
// disabled, and the advice follows.
void UpdateSequence::Report(bool ok)
{
    if (ok) {
        log_.AddLog(kFinishedLog, true);
        log_.AddLog(QString(), true);
        view_.SetDialogTopText(kFinishedDialog);
        view_.SetDialogMainText(QStringLiteral("OK"), TextColour::Blue);
        view_.PlaySound(ResultSound::Success);
        if (controller_.RewriteMode != 0) {
            view_.SetUpdateCommandsEnabled(false);
        }
        return;
    }
    log_.AddLog(kFailedLog, true);
    log_.AddLog(QString(), true);
    view_.SetDialogTopText(kFailedDialog);
    view_.SetDialogMainText(QStringLiteral("NG"), TextColour::Red);
    view_.PlaySound(ResultSound::Failure);
    view_.SetMainWindowEnabled(true);
    view_.SetUpdateCommandsEnabled(false);
    WriteAdvice();
}

// Code 3 gives the power-cycle line and kAdviceRewrite. Codes 1, 2 and 4 give power cycle and
// write again. Code 0, or any other, puts the connection check first.
void UpdateSequence::WriteAdvice()
{
    switch (FailureCode) {
    case 3:
        log_.AddLog(kAdvicePowerCycle, true);
        log_.AddLog(kAdviceRewrite, true);
        break;
    case 1:
    case 2:
    case 4:
        log_.AddLog(kAdvicePowerCycle, true);
        log_.AddLog(kAdviceWriteAgain, true);
        break;
    default:
        log_.AddLog(kAdviceCheckConnection, true);
        log_.AddLog(kAdvicePowerCycle, true);
        log_.AddLog(kAdviceWriteAgain, true);
        break;
    }
}

}  // namespace kx4
