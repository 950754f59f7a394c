/*
 * Turns update events into main-window changes: UpdateStarted takes the window's input and opens a
 * progress dialog, and each step sets its text, title and address. The verdict switches the dialog
 * to the large OK or NG. UpdateEnded closes the dialog and resets the title, gauge and input
 * guard. The dialog is held by a guarded pointer, so deleting it leaves the pointer null and the
 * later calls skip it.
 */
#include "WindowUpdateView.h"

#include "ProgressDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace kx4 {

WindowUpdateView::WindowUpdateView(UpdateWidgets widgets) : widgets_(std::move(widgets)) {}

WindowUpdateView::~WindowUpdateView()
{
    delete dialog_;
}

void WindowUpdateView::UpdateStarted(const QString& notice)
{
    // No input from here to the end of the update.
    widgets_.setWriting(true);
    // A dialog left by an earlier start is removed before the new one opens.
    delete dialog_;
    dialog_ = new ProgressDialog(&widgets_.window);
    dialog_->Open();
    dialog_->SetMainFontSize(kStepTextPoints);
    ProcessEvents();
    dialog_->SetTopText(notice);
}

void WindowUpdateView::StepStarted(const UpdateStepStarted& step)
{
    if (dialog_ != nullptr) {
        dialog_->SetMainText(step.text, TextColour::Default);
    }
    widgets_.title.setText(step.title);
    // The opening keeps what the address label showed; each boot-mode step starts empty.
    if (step.step != UpdateStep::Entry) {
        widgets_.address.setText(QString());
    }
    ProcessEvents();
}

void WindowUpdateView::SetAddressText(const QString& text)
{
    widgets_.address.setText(text);
}

void WindowUpdateView::SetProgress(int percent)
{
    widgets_.gauge.setValue(percent);
}

void WindowUpdateView::VerdictReached(const UpdateVerdict& verdict)
{
    widgets_.title.setText(QString());
    if (dialog_ != nullptr) {
        dialog_->SetMainFontSize(kVerdictPoints);
        dialog_->SetTopText(verdict.headline);
        dialog_->SetMainText(verdict.ok ? QStringLiteral("OK") : QStringLiteral("NG"),
                             verdict.ok ? TextColour::Blue : TextColour::Red);
    }
    // After an OK verdict the input stays held until UpdateEnded.
    if (!verdict.ok) {
        // The operator may read the advice and act at once.
        widgets_.setWriting(false);
    }
}

void WindowUpdateView::UpdateEnded()
{
    if (dialog_ != nullptr) {
        dialog_->Close();
        delete dialog_;
    }
    widgets_.title.setText(QString());
    widgets_.gauge.setValue(0);
    widgets_.setWriting(false);
}

void WindowUpdateView::PlaySound(ResultSound sound)
{
    widgets_.sound.Play(sound);
}

void WindowUpdateView::ProcessEvents()
{
    QCoreApplication::processEvents();
}

}  // namespace kx4
