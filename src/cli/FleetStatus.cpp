/*
 * Keeps a block of live lines at the bottom of a terminal, one per running target plus a counts
 * line, and redraws it with cursor-up and clear escapes. Redraws are throttled, and completion
 * lines are written just above the block so that they scroll up with earlier output. Without a
 * terminal, only the completion lines are written. liveLines_ records how tall the last block was,
 * so Draw, Notice and Finish know how far to move up. Finish clears the block.
 */
#include "FleetStatus.h"

#include "Print.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kx4::cli {
namespace {

// The shortest time between two redraws; Changed postpones any draw that would come sooner.
constexpr int kDrawIntervalMs = 100;
// Used when the size query fails or reports zero columns or rows.
constexpr TerminalSize kFallbackSize{80, 24};
constexpr int kFullBarWidth = 20;
// Before the bar narrows below this width, the name loses columns.
constexpr int kNarrowBar = 10;  // a name goes before the bar gets narrower than this
constexpr int kNarrowestBar = 4;
constexpr int kStepWidth = 8;
// The top third of the screen is left to the latest completion lines.
constexpr int kVerdictShare = 3;

const QString kClearToLineEnd = QStringLiteral("\033[K");
const QString kClearToScreenEnd = QStringLiteral("\033[J");

// Drops one UTF-16 unit at a time until the text fits; it returns empty text when `columns` is
// zero or less.
QString CutToWidth(QString text, int columns)
{
    while (!text.isEmpty() && DisplayWidth(text) > columns) {
        text.chop(1);
    }
    return text;
}

QString PaddedTo(const QString& text, int width)
{
    return text + QString(std::max(0, width - DisplayWidth(text)), QLatin1Char(' '));
}

// A live line with some of its parts given way: no flash address, no steps passed, the
// name in `nameWidth` columns (0: none), the bar `barWidth` cells wide.
struct LineShape {
    bool address = true;
    bool stepsDone = true;
    int nameWidth = 0;
    int barWidth = kFullBarWidth;
};

// Builds the same line as StatusLine with some parts given up; a name longer than its width keeps
// width-1 columns plus '~', so "station-a" at 6 becomes "stati~".
QString ShapedLine(const TargetRun& run, int endpointWidth, const LineShape& shape)
{
    QString line = PaddedTo(run.target.Endpoint(), endpointWidth) + QLatin1Char(' ');
    if (shape.nameWidth > 0) {
        QString name = run.target.name;
        if (DisplayWidth(name) > shape.nameWidth) {
            name = CutToWidth(name, shape.nameWidth - 1) + QLatin1Char('~');
        }
        line += PaddedTo(name, shape.nameWidth) + QLatin1Char(' ');
    }
    if (shape.stepsDone) {
        for (const QString& step : run.stepsDone) {
            line += step + QStringLiteral(" OK  ");
        }
    }
    line += PaddedTo(run.step, kStepWidth);
    if (run.progressSeen) {
        const int percent = std::clamp(run.percent, 0, 100);
        const int filled = shape.barWidth * percent / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(shape.barWidth - filled, QLatin1Char('.'));
        line += QStringLiteral(" [%1] %2%").arg(bar).arg(percent, 3);
        if (shape.address) {
            line += QLatin1Char(' ') + run.address;
        }
    }
    return line.trimmed();
}

QString CountsText(const QList<TargetRun>& runs)
{
    int ended = 0;
    int running = 0;
    QStringList results;
    for (const auto& [result, count] : ResultCounts(runs)) {
        if (result != TargetResult::None) {
            ended += count;
            results << QStringLiteral("%1 %2").arg(count).arg(TargetResultName(result));
        }
    }
    for (const TargetRun& run : runs) {
        running += run.running ? 1 : 0;
    }
    // Waiting means neither ended nor running: 8 targets with 3 ended and 2 running give "3/8
    // ended: ...; 2 running, 3 waiting".
    const int waiting = static_cast<int>(runs.size()) - ended - running;
    QString text = QStringLiteral("%1/%2 ended").arg(ended).arg(runs.size());
    if (!results.isEmpty()) {
        text += QStringLiteral(": ") + results.join(QStringLiteral(", "));
    }
    return text + QStringLiteral("; %1 running, %2 waiting").arg(running).arg(waiting);
}

}  // namespace

// The full StatusLine is used whenever it fits; otherwise parts are given up in the stated order,
// and each step is tried only while the line is still too wide.
QString FittedStatusLine(const TargetRun& run, int endpointWidth, int nameWidth, int columns)
{
    QString whole = StatusLine(run, endpointWidth, nameWidth);
    if (DisplayWidth(whole) <= columns) {
        return whole;
    }
    LineShape shape{.nameWidth = nameWidth};
    const auto fits = [&] { return DisplayWidth(ShapedLine(run, endpointWidth, shape)) <= columns; };
    // What gives way, in this order, each only as far as needed.
    shape.address = false;
    if (!fits()) {
        shape.stepsDone = false;
    }
    while (!fits() && shape.barWidth > kNarrowBar) {
        --shape.barWidth;
    }
    while (!fits() && shape.nameWidth > 0) {
        // The name width falls from 2 straight to 0, because a one-column name would show only the
        // '~'.
        shape.nameWidth = shape.nameWidth > 2 ? shape.nameWidth - 1 : 0;
    }
    while (!fits() && shape.barWidth > kNarrowestBar) {
        --shape.barWidth;
    }
    // If even the narrowest bar does not fit, the line is simply cut at the width.
    return CutToWidth(ShapedLine(run, endpointWidth, shape), columns);
}

QStringList LiveBlock(const QList<TargetRun>& runs, TerminalSize size)
{
    const int columns = std::max(1, size.columns - 1);
    // The row and column counts are each reduced by one, and the top third is left to the
    // completion lines; the results are clamped at 1 for tiny screens.
    const int height = std::max(1, size.rows - 1 - size.rows / kVerdictShare);
    QList<const TargetRun*> running;
    for (const TargetRun& run : runs) {
        if (run.running) {
            running << &run;
        }
    }
    int shown = static_cast<int>(running.size());
    const int roomForRunning = height - 1;  // the counts line is last
    if (shown > roomForRunning) {
        // When the running targets overflow the space, one more row is given up for the "... more
        // running" line.
        shown = std::max(0, roomForRunning - 1);  // and a line for the rest
    }
    const auto [endpointWidth, nameWidth] = StatusColumnWidths(runs);
    QStringList block;
    for (int i = 0; i < shown; ++i) {
        block << FittedStatusLine(*running[i], endpointWidth, nameWidth, columns);
    }
    if (shown < running.size() && block.size() + 2 <= height) {
        block << CutToWidth(QStringLiteral("... %1 more running").arg(running.size() - shown), columns);
    }
    block << CutToWidth(CountsText(runs), columns);
    return block;
}

FleetStatus::Terminal FleetStatus::StandardOutput()
{
    // Each write is flushed at once, so a frame reaches the terminal whole.
    return {.write =
                [](const QByteArray& bytes) {
                    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
                    std::fflush(stdout);
                },
            .size =
                [] {
                    winsize size{};
                    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
                        return TerminalSize{size.ws_col, size.ws_row};
                    }
                    return kFallbackSize;
                }};
}

FleetStatus::FleetStatus(const QList<TargetRun>& runs, bool terminal, Terminal output)
    : runs_(runs), terminal_(terminal), output_(std::move(output))
{
    pendingDraw_.setSingleShot(true);
    connect(&pendingDraw_, &QTimer::timeout, this, [this] { Draw(); });
    sinceDraw_.start();
}

// At most one draw is pending at a time: 30 ms after the last draw, a change sets a 70 ms timer,
// and later changes in that window add nothing because the draw reads the runs as they are then.
void FleetStatus::Changed()
{
    if (!terminal_ || pendingDraw_.isActive()) {
        return;
    }
    const qint64 wait = kDrawIntervalMs - sinceDraw_.elapsed();
    if (wait <= 0) {
        Draw();
    } else {
        pendingDraw_.start(static_cast<int>(wait));
    }
}

void FleetStatus::Completed(const TargetRun& run)
{
    // Numbers completions in the order targets end, not in target order.
    ++completed_;
    const QString line = CompletionLine(run, completed_, static_cast<int>(runs_.size()));
    if (terminal_) {
        Draw(line);
    } else {
        output_.write((line + QLatin1Char('\n')).toUtf8());
    }
}

void FleetStatus::Notice(const QString& line)
{
    if (!terminal_) {
        Print(stderr, line);
        return;
    }
    pendingDraw_.stop();
    // The block is erased before the message goes to stderr, so the message lands where the block
    // was and the block is redrawn below it.
    output_.write((UpOverBlock() + kClearToScreenEnd).toUtf8());
    liveLines_ = 0;
    Print(stderr, line);
    Draw();
}

void FleetStatus::Finish()
{
    pendingDraw_.stop();
    if (liveLines_ > 0) {
        output_.write((UpOverBlock() + kClearToScreenEnd).toUtf8());
        liveLines_ = 0;
    }
}

QString FleetStatus::UpOverBlock() const
{
    // With 3 live lines this gives ESC[3A then a carriage return: up three rows to column 0.
    return liveLines_ > 0 ? QStringLiteral("\033[%1A\r").arg(liveLines_) : QString();
}

void FleetStatus::Draw(const QString& above)
{
    pendingDraw_.stop();
    sinceDraw_.restart();
    // One write: up over the block, a completion line (it scrolls up with the rest),
    // then each line of the block over the old one, and whatever the old block had
    // below the new one cleared.
    QString frame = UpOverBlock();
    if (!above.isEmpty()) {
        // The completion line overwrites the top line of the old block and pushes the block down
        // by one.
        frame += above + kClearToLineEnd + QLatin1Char('\n');
    }
    const QStringList block = LiveBlock(runs_, output_.size());
    for (const QString& line : block) {
        frame += line + kClearToLineEnd + QLatin1Char('\n');
    }
    // Clears whatever the old block had below the new one when the new block is shorter.
    frame += kClearToScreenEnd;
    // Kept for the next UpOverBlock, so the following draw starts at the top of this block.
    liveLines_ = static_cast<int>(block.size());
    output_.write(frame.toUtf8());
}

}  // namespace kx4::cli
