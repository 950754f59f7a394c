#pragma once

#include "FlashProgressView.h"
#include "SoundPlayer.h"

#include <QString>

namespace kx4 {

enum class TextColour { Default, Blue, Red };

// What the update shows the operator: the main window's step title, address
// label, gauge and command enablement, the result sound, and the progress dialog
// (`TConfirm1Dlg`: `Label2` a short line at the top, `Label1` the large text).
// The window implements it with widgets, the command line with terminal output.
// The gauge and the address label are its flash progress.
class UpdateView : public FlashProgressView {
public:
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    virtual void SetStepTitle(const QString& text) = 0;       // STTitle
    void SetAddressText(const QString& text) override = 0;    // STAddr
    void SetProgress(int percent) override = 0;               // CGauge1, 0..100
    virtual void SetUpdateCommandsEnabled(bool enabled) = 0;  // TB_Write and the menu MnFarm
    virtual void PlaySound(ResultSound sound) = 0;            // asynchronous, never waited for

    // Creates and shows the dialog: OK button and the dialog disabled, both labels
    // empty, Label1 at 18 pt, stay-on-top, brought to the foreground.
    virtual void OpenProgressDialog() = 0;
    virtual void SetDialogTopText(const QString& text) = 0;                                            // Label2
    virtual void SetDialogMainText(const QString& text, TextColour colour = TextColour::Default) = 0;  // Label1
    virtual void SetDialogMainFontSize(int points) = 0;
    // Brings it to the foreground, enables it and its OK button, closes and releases it.
    virtual void CloseProgressDialog() = 0;

    // One pass of the event queue, so the view repaints.
    virtual void ProcessEvents() = 0;
};

// A view that shows nothing, for runs without an operator (benchmarks) and as a
// base for views that show only part of it.
class SilentUpdateView : public UpdateView {
public:
    void SetMainWindowEnabled(bool) override {}
    void SetStepTitle(const QString&) override {}
    void SetAddressText(const QString&) override {}
    void SetProgress(int) override {}
    void SetUpdateCommandsEnabled(bool) override {}
    void PlaySound(ResultSound) override {}
    void OpenProgressDialog() override {}
    void SetDialogTopText(const QString&) override {}
    void SetDialogMainText(const QString&, TextColour) override {}
    void SetDialogMainFontSize(int) override {}
    void CloseProgressDialog() override {}
    void ProcessEvents() override {}
};

}  // namespace kx4
