#pragma once

#include "LogPane.h"
#include "OperatorPrompts.h"
#include "UpdateView.h"

#include <QString>

#include <cstdio>

namespace kx4::cli {

// Text for a terminal: control characters (C0, DEL, C1) shown as \xNN, so that text
// from the device (a ROM version holding ESC [2J) cannot drive the operator's terminal.
QString TerminalText(const QString& text);

// The progress bar on stderr, drawn only when stderr is a terminal. Log lines on
// stdout erase it first and it is redrawn after them.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    bool Enabled() const { return enabled_; }
    void SetTitle(const QString& title);
    void SetPercent(int percent);
    void SetAddress(const QString& address);
    // A line without a bar (the speed search), shown while no step title is.
    void SetStatus(const QString& status);
    void Erase();
    void Redraw();
    void Finish();

private:
    bool enabled_;
    bool shown_ = false;
    QString title_;
    QString status_;
    QString address_;
    int percent_ = 0;
};

// stdout carries exactly the lines of the log pane, UTF-8, one per line; it is
// never cleared.
class TerminalLogPane final : public LogPane {
public:
    explicit TerminalLogPane(ProgressLine& progress) : progress_(progress) {}
    int LineCount() const override { return 0; }
    void Clear() override {}
    void AppendLine(const QString& text) override;

private:
    ProgressLine& progress_;
};

// Message boxes go to stderr as "エラー: " and the text.
class TerminalPrompts final : public OperatorPrompts {
public:
    explicit TerminalPrompts(ProgressLine& progress) : progress_(progress) {}
    void ShowError(const QString& text) override;
    void ShowNotice(const QString& text) override;
    void SetStatusText(const QString&) override {}

private:
    ProgressLine& progress_;
};

// The step title, gauge and address as the progress bar; the dialog, the sounds
// and the window's enablement have no counterpart on a terminal.
class TerminalUpdateView final : public SilentUpdateView {
public:
    explicit TerminalUpdateView(ProgressLine& progress) : progress_(progress) {}
    void StepStarted(const UpdateStepStarted& step) override;
    void SetAddressText(const QString& text) override { progress_.SetAddress(text); }
    void SetProgress(int percent) override { progress_.SetPercent(percent); }
    // The bar of an ended step does not stay up through what follows.
    void StepEnded(UpdateStep) override { progress_.Finish(); }
    void VerdictReached(const UpdateVerdict&) override { progress_.SetTitle(QString()); }
    void UpdateEnded() override;
    void ProcessEvents() override;

private:
    ProgressLine& progress_;
};

}  // namespace kx4::cli
