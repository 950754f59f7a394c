#pragma once

#include "AppSettings.h"
#include "BootSession.h"
#include "CancelGate.h"
#include "ExchangeLock.h"
#include "FirmwareAcceptance.h"
#include "ReaderState.h"
#include "SessionLog.h"
#include "UpdateOutcome.h"
#include "UpdateSteps.h"
#include "UpdateView.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace kx4 {

class ByteLink;
class FirmwareImage;
class OperatorPrompts;

// What the update works on besides its device steps.
struct UpdateContext {
    ByteLink& link;
    const FirmwareImage& image;
    ReaderState& reader;
    ExchangeLock& exchange;
    OperatorPrompts& prompts;
    const FirmwareAcceptance& acceptance;
    // Held from the device's CRC check to the end of the settings write-back: a stop
    // then waits until the R/W runs the new firmware with its settings back.
    CancelGate* restoreWindow = nullptr;
};

// The operator's one command: write FirmwareImage into the R/W's MCU, bring the
// R/W back into service and report OK or NG.
class UpdateSequence {
public:
    UpdateSequence(const UpdateContext& context, UpdateSteps& steps, UpdateView& view, const SessionLog& log,
                   const RunSettings& settings);

    // The Update command (`TB_WriteClick`): runs the update only for a R/W the
    // start-up check accepted, otherwise shows why not; writes nothing when the R/W
    // already runs options.skipIfVersion. Refused (Busy) while another exchange with
    // the device runs.
    const UpdateOutcome& Run(const UpdateOptions& options = {});
    bool TB_WriteClick() { return Run().Ok(); }

    // Runs the whole sequence; the closing steps always run. True for OK.
    bool RunUpdate();

    // The last update's outcome, the R/W's settings included.
    const UpdateOutcome& Outcome() const { return outcome_; }
    // The erase or the write runs: a stop now leaves the R/W half-written in its boot program.
    bool Rewriting() const { return session_.Rewriting(); }
    // The old firmware is read (or the R/W goes back to it): a stop now waits for the restart.
    bool KeepingOldFirmware() const { return keepingOldFirmware_; }

    // The advice lines after NG, when a front end gives its own (the command line
    // names its own commands); without it the window's advice is written.
    using AdviceLines = std::function<QStringList(UpdateFailure failure)>;
    void SetAdvice(AdviceLines advice) { advice_ = std::move(advice); }
    // The advice when the flash was rewritten but the R/W's settings are not back:
    // the write-back of `backupPath`; without it the window's.
    using NotRestoredAdvice = std::function<QStringList(const QString& backupPath)>;
    void SetNotRestoredAdvice(NotRestoredAdvice advice) { notRestoredAdvice_ = std::move(advice); }

private:
    // Program mode, the boot-mode steps, restart and reconnect; true for OK.
    bool RunDeviceSteps();
    // A stop came while held and waits for the end of the held stretch.
    bool StopWaits() const;
    // The restart, the ROM version and the settings write-back after a verification that passed.
    bool RestartAndReconnect();
    // The old firmware could not be kept: nothing was erased, the R/W is restarted.
    void LeaveFlashUntouched(bool cpuProg);
    void Report(bool ok);
    bool Refuse(UpdateStep step);
    // Nothing is sent unless the device server is free for us; false (and why) otherwise.
    bool ClaimDeviceServer();
    void WriteAdvice();

    UpdateContext context_;
    UpdateSteps& steps_;
    UpdateView& view_;
    const SessionLog& log_;
    const RunSettings& settings_;
    UpdateOutcome outcome_;
    UpdateStep step_ = UpdateStep::None;
    UpdateFailure stepFailure_ = UpdateFailure::Other;  // the failed step's, for the advice
    bool inRestoreWindow_ = false;
    bool keepingOldFirmware_ = false;
    bool stopCutTheSteps_ = false;
    AdviceLines advice_;
    NotRestoredAdvice notRestoredAdvice_;
    BootSession session_;
};

}  // namespace kx4
