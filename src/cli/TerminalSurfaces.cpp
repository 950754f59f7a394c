/*
 * Draws a one-line progress bar on stderr and provides the terminal log, prompt and update
 * surfaces that share one ProgressLine. Each setter stores its value and redraws. The log pane and
 * prompts erase the line, print their text, then redraw it, so the bar stays below the output. The
 * update view feeds the bar from step, gauge and address events and clears it when a step or the
 * update ends.
 */
#include "TerminalSurfaces.h"

#include "LogLines.h"
#include "Print.h"

#include <QCoreApplication>

#include <algorithm>

namespace kx4::cli {
namespace {

// The number of cells in the bar; the filled count is rounded down.
constexpr int kBarWidth = 30;

}  // namespace

QString TerminalText(const QString& text)
{
    return EscapeControls(text);
}

void ProgressLine::SetTitle(const QString& title)
{
    title_ = title;
    Redraw();
}

void ProgressLine::SetPercent(int percent)
{
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    Redraw();
}

void ProgressLine::SetAddress(const QString& address)
{
    address_ = address;
    Redraw();
}

void ProgressLine::SetStatus(const QString& status)
{
    status_ = status;
    Redraw();
}

void ProgressLine::Erase()
{
    // "\r\033[K" moves to column 0 and clears the line, and shown_ avoids writing it when nothing
    // is drawn.
    if (enabled_ && shown_) {
        Print(stderr, QStringLiteral("\r\033[K"));
        shown_ = false;
    }
}

void ProgressLine::Redraw()
{
    // A status line without a bar shows only while no step title is set.
    if (enabled_ && title_.isEmpty() && !status_.isEmpty()) {
        Print(stderr, QStringLiteral("\r\033[K") + TerminalText(status_));
        shown_ = true;
        return;
    }
    if (!enabled_ || title_.isEmpty()) {
        Erase();
        return;
    }
    // For example, 45% fills 30*45/100 = 13 cells and leaves 17 dots; the percent is clamped for
    // the bar but printed as given.
    const int filled = kBarWidth * std::clamp(percent_, 0, 100) / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'));
    Print(stderr, QStringLiteral("\r\033[K%1 [%2] %3% %4").arg(title_, bar).arg(percent_, 3).arg(address_));
    shown_ = true;
}

void ProgressLine::Finish()
{
    title_.clear();
    status_.clear();
    Erase();
}

void TerminalLogPane::AppendLine(const QString& text)
{
    progress_.Erase();
    Print(stdout, TerminalText(text) + QLatin1Char('\n'));
    progress_.Redraw();
}

void TerminalPrompts::ShowError(const QString& text)
{
    progress_.Erase();
    // A message box's text may run over several lines; each line is shown safely.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = TerminalText(line);
    }
    Print(stderr, QCoreApplication::translate("kx4::cli::TerminalPrompts", "エラー: ") + lines.join(QLatin1Char('\n')) +
                      QLatin1Char('\n'));
    progress_.Redraw();
}

void TerminalPrompts::ShowNotice(const QString& text)
{
    // Notices share the error path, so they carry the same prefix on stderr.
    ShowError(text);
}

void TerminalUpdateView::StepStarted(const UpdateStepStarted& step)
{
    // An empty title only clears the bar; a titled step starts at 0% with no address.
    if (!step.title.isEmpty()) {
        progress_.SetPercent(0);
        progress_.SetAddress(QString());
    }
    progress_.SetTitle(step.title);
}

void TerminalUpdateView::UpdateEnded()
{
    progress_.Finish();
    // Finish leaves the percent as it was, so it is reset here for the next update.
    progress_.SetPercent(0);
}

void TerminalUpdateView::ProcessEvents()
{
    QCoreApplication::processEvents();
}

}  // namespace kx4::cli
