#include "FleetStatus.h"

#include "Print.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace kx4::cli {
namespace {

constexpr int kDrawIntervalMs = 100;
constexpr int kFallbackColumns = 80;

int TerminalColumns()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kFallbackColumns;
}

QString CutToWidth(QString text, int columns)
{
    while (!text.isEmpty() && DisplayWidth(text) > columns) {
        text.chop(1);
    }
    return text;
}

}  // namespace

FleetStatus::FleetStatus(const QList<TargetRun>& runs, bool terminal) : runs_(runs), terminal_(terminal)
{
    pendingDraw_.setSingleShot(true);
    connect(&pendingDraw_, &QTimer::timeout, this, [this] { Draw(); });
    sinceDraw_.start();
}

void FleetStatus::Write(const QString& text)
{
    Print(stdout, text);
}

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
    ++completed_;
    EraseLiveLines();
    Write(CompletionLine(run, completed_, static_cast<int>(runs_.size())) + QLatin1Char('\n'));
    if (terminal_) {
        Draw();
    }
}

void FleetStatus::Notice(const QString& line)
{
    EraseLiveLines();
    std::fflush(stdout);
    Print(stderr, line);
    if (terminal_) {
        Draw();
    }
}

void FleetStatus::Finish()
{
    pendingDraw_.stop();
    EraseLiveLines();
}

void FleetStatus::EraseLiveLines()
{
    if (liveLines_ > 0) {
        // Up to the first live line, then clear to the end of the screen.
        Write(QStringLiteral("\033[%1A\r\033[J").arg(liveLines_));
        liveLines_ = 0;
    }
}

void FleetStatus::Draw()
{
    pendingDraw_.stop();
    sinceDraw_.restart();
    EraseLiveLines();
    // A line that wrapped would throw the cursor arithmetic off: cut it to the width.
    const int columns = TerminalColumns() - 1;
    const auto [endpointWidth, nameWidth] = StatusColumnWidths(runs_);
    QString block;
    for (const TargetRun& run : runs_) {
        if (run.running) {
            block += CutToWidth(StatusLine(run, endpointWidth, nameWidth), columns) + QLatin1Char('\n');
            ++liveLines_;
        }
    }
    Write(block);
}

}  // namespace kx4::cli
