#pragma once

#include "UpdateView.h"

#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QWidget;

namespace kx4 {

class ProgressDialog;

// The main window's widgets an update is shown on, and what it asks of the window.
struct UpdateWidgets {
    QWidget& window;      // the progress dialog's parent
    QLabel& title;        // STTitle
    QLabel& address;      // STAddr
    QProgressBar& gauge;  // CGauge1
    SoundPlayer& sound;
    std::function<void(bool writing)> setWriting;           // the window's input guard
    std::function<void(bool allowed)> allowUpdateCommands;  // TB_Write and the menu MnFarm
};

// The window's side of an update: from the update's events it opens and fills the
// progress dialog `TConfirm1Dlg` (`Label2` the notice and the headline, `Label1` the
// step's text at 18 pt, the verdict at 72 pt in blue or red), sets the step title,
// the address label and the gauge, and holds the window's input while the device
// is being written.
class WindowUpdateView final : public UpdateView {
public:
    explicit WindowUpdateView(UpdateWidgets widgets);
    ~WindowUpdateView() override;
    WindowUpdateView(const WindowUpdateView&) = delete;
    WindowUpdateView& operator=(const WindowUpdateView&) = delete;

    void UpdateStarted(const QString& notice) override;
    void StepStarted(const UpdateStepStarted& step) override;
    void SetAddressText(const QString& text) override;
    void SetProgress(int percent) override;
    void VerdictReached(const UpdateVerdict& verdict) override;
    void UpdateEnded() override;
    void SetUpdateCommandsEnabled(bool enabled) override { widgets_.allowUpdateCommands(enabled); }
    void PlaySound(ResultSound sound) override;
    void ProcessEvents() override;

    // The open progress dialog; null between updates.
    ProgressDialog* Dialog() const { return dialog_; }

    static constexpr int kStepTextPoints = 18;
    static constexpr int kVerdictPoints = 72;

private:
    UpdateWidgets widgets_;
    QPointer<ProgressDialog> dialog_;
};

}  // namespace kx4
