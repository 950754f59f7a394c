#pragma once

#include "FleetReport.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

namespace kx4::cli {

// What `fleet` shows while it runs, on stdout. On a terminal: one live status line per
// running target at the bottom (step and percentage, like the single progress bar),
// redrawn at most about ten times a second, with the completion lines scrolling above
// it. Otherwise only the completion lines.
class FleetStatus : public QObject {
public:
    FleetStatus(const QList<TargetRun>& runs, bool terminal);
    // A running target's step or progress changed.
    void Changed();
    // A target ended: its completion line, then the live lines again.
    void Completed(const TargetRun& run);
    // Clears the live lines before the summary.
    void Finish();
    // A line on stderr above the live lines.
    void Notice(const QString& line);

private:
    void Draw();
    void EraseLiveLines();
    void Write(const QString& text);

    const QList<TargetRun>& runs_;
    bool terminal_;
    int completed_ = 0;
    int liveLines_ = 0;
    QElapsedTimer sinceDraw_;
    QTimer pendingDraw_;
};

}  // namespace kx4::cli
