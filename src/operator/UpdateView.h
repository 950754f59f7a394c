#pragma once

#include "FlashProgressView.h"
#include "SoundPlayer.h"
#include "UpdateStep.h"

#include <QString>

namespace kx4 {

// A step of the update has begun: which one, the line that says so while it runs
// ("イレース中...") and its short title ("イレース"; empty for the opening and the
// set-up).
struct UpdateStepStarted {
    UpdateStep step = UpdateStep::None;
    QString text{};
    QString title{};
};

// The update's verdict as the operator is told it: OK or NG and the headline
// ("アップデートが正常に終了しました").
struct UpdateVerdict {
    bool ok = false;
    QString headline{};
};

// What happens in an update, for each front end to show in its own way: the window
// with its progress dialog, step title, address label and gauge; the command line as
// a progress bar or JSON events. The events come in this order: UpdateStarted,
// StepStarted and flash progress (its address and percent) per step, VerdictReached,
// then UpdateEnded once the log has its last lines.
class UpdateView : public FlashProgressView {
public:
    // The device is being written from here to UpdateEnded; notice: the line that
    // stays up while it runs ("書き込み中は、電源を切らないでください").
    virtual void UpdateStarted(const QString& notice) = 0;
    virtual void StepStarted(const UpdateStepStarted& step) = 0;
    // The step's result line has been written; what follows belongs to no step until
    // the next StepStarted.
    virtual void StepEnded(UpdateStep step) { static_cast<void>(step); }
    void SetAddressText(const QString& text) override = 0;  // the address being worked on
    void SetProgress(int percent) override = 0;             // 0..100 within the step
    // After NG the operator may act again at once (the advice lines follow).
    virtual void VerdictReached(const UpdateVerdict& verdict) = 0;
    virtual void UpdateEnded() = 0;
    // The Update command (and the firmware menu) is allowed again, or not.
    virtual void SetUpdateCommandsEnabled(bool enabled) = 0;
    virtual void PlaySound(ResultSound sound) = 0;  // asynchronous, never waited for

    // One pass of the event queue, so the view repaints.
    virtual void ProcessEvents() = 0;
};

// A view that shows nothing, for runs without an operator (benchmarks) and as a
// base for views that show only part of it.
class SilentUpdateView : public UpdateView {
public:
    void UpdateStarted(const QString&) override {}
    void StepStarted(const UpdateStepStarted&) override {}
    void SetAddressText(const QString&) override {}
    void SetProgress(int) override {}
    void VerdictReached(const UpdateVerdict&) override {}
    void UpdateEnded() override {}
    void SetUpdateCommandsEnabled(bool) override {}
    void PlaySound(ResultSound) override {}
    void ProcessEvents() override {}
};

}  // namespace kx4
