#pragma once

#include "BootProtocol.h"
#include "BootSetup.h"
#include "FlashOperations.h"
#include "FlashProgressView.h"
#include "RwCommands.h"
#include "Settings.h"
#include "UpdateSteps.h"
#include "UpdateView.h"

namespace kx4 {

class TFlashWrRXCont;

// The update's steps bound to the real R/W commands, boot-mode operations and
// settings restore of one controller.
class LiveUpdateSteps final : public UpdateSteps, private FlashProgressView {
public:
    LiveUpdateSteps(TFlashWrRXCont& controller, UpdateView& view, const WindowSettings& settings);

    bool EnterBootMode() override;
    bool SetupBootMode() override;
    bool CheckIdCode(bool primaryFirst) override;
    bool EraseUserArea(bool keepTop) override;
    bool ProgramUserArea(bool keepTop) override;
    bool VerifyUserArea(bool keepTop) override;
    bool CheckImageCrc() override;
    void RestartReader() override;
    bool QueryRomVersion(bool logResult) override;
    bool RestoreReaderSettings() override;

    BootProtocol& Boot() { return boot_; }
    RwCommands& Rw() { return rw_; }

private:
    // The gauge and the address label of the update view.
    void SetProgress(int percent) override { view_.SetProgress(percent); }
    void SetAddressText(const QString& text) override { view_.SetAddressText(text); }

    TFlashWrRXCont& controller_;
    UpdateView& view_;
    const WindowSettings& settings_;
    RwCommands rw_;
    BootProtocol boot_;
    BootSetup setup_;
    FlashOperations flash_;
};

}  // namespace kx4
