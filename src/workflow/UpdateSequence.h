#pragma once

#include "AppSettings.h"
#include "CancelGate.h"
#include "ExchangeLock.h"
#include "FirmwareAcceptance.h"
#include "MainLog.h"
#include "ReaderState.h"
#include "UpdateResult.h"
#include "UpdateSteps.h"
#include "UpdateView.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace kx4 {

class ByteLink;
class FirmwareImage;
class OperatorPrompts;

// Which step of the last update failed (FailureCode); it selects the advice lines.
// Stopped is the result's code for an update the operator's stop ended: not a
// step's failure (the advice still follows the step it ended in).
enum class UpdateFailure : int { Other = 0, IdCode = 1, Erase = 2, Write = 3, Verify = 4, Stopped = 5 };

// What the update works on besides its device steps.
struct UpdateContext {
    ByteLink& link;
    const FirmwareImage& image;
    ReaderState& reader;
    ExchangeLock& exchange;
    OperatorPrompts& prompts;
    const FirmwareAcceptance& acceptance;
    // Held from the verification's success to the end of the settings write-back:
    // a stop then waits until the R/W runs the new firmware with its settings back.
    CancelGate* restoreWindow = nullptr;
};

// The operator's one command: write FirmwareImage into the R/W's MCU, bring the
// R/W back into service and report OK or NG.
class UpdateSequence {
public:
    UpdateSequence(const UpdateContext& context, UpdateSteps& steps, UpdateView& view, const MainLog& log,
                   const WindowSettings& settings);

    // The Update command (`TB_WriteClick`): runs the update only for a R/W the
    // start-up check accepted, otherwise shows why not. Refused while another
    // exchange with the device runs. Returns true when an update ran and ended OK.
    bool TB_WriteClick();

    // Runs the whole sequence; the closing steps always run. True for OK.
    bool RunUpdate();

    // Which step of the last update failed: 0 other, 1 ID code, 2 erase, 3 write, 4 verify.
    int FailureCode = 0;
    // The last update's outcome, the R/W's settings included.
    const UpdateResult& Result() const { return result_; }

    // The advice lines after NG, when a front end gives its own (the command line
    // names its own commands); without it the window's advice is written.
    using AdviceLines = std::function<QStringList(UpdateFailure failure)>;
    void SetAdvice(AdviceLines advice) { advice_ = std::move(advice); }

    // Why the last update did not start because of its image (nothing was sent).
    ImageRefusal ImageRefused = ImageRefusal::None;
    // The last update did not start: the settings backup could not be kept.
    bool BackupFolderRefused = false;

private:
    // Program mode, the boot-mode steps, restart and reconnect; true for OK.
    bool RunDeviceSteps();
    bool RunBootModeSteps(bool cpuProg);
    bool RestartAndReconnect();
    void ReconnectAtReaderSpeed();
    void Report(bool ok);
    void BeginStep(const QString& dialogText, const QString& title);
    void WriteAdvice();

    UpdateContext context_;
    UpdateSteps& steps_;
    UpdateView& view_;
    const MainLog& log_;
    const WindowSettings& settings_;
    UpdateResult result_;
    bool inRestoreWindow_ = false;
    bool stopCutTheSteps_ = false;
    AdviceLines advice_;
};

}  // namespace kx4
