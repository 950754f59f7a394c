#pragma once

#include "FleetReport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace kx4::cli {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// One running target's live line cut to `columns`: StatusLine when it fits; otherwise
// what must give way goes first (the flash address after the percentage, the steps
// passed, half the bar, the name, the rest of the bar down to four cells), so that the
// address, the step, the bar and the percentage stay on the line as long as they can.
QString FittedStatusLine(const TargetRun& run, int endpointWidth, int nameWidth, int columns);

// The live block a terminal shows below the completion lines, at most a line narrower
// than the terminal (a line that wrapped would throw the cursor arithmetic off) and low
// enough that the latest completion lines stay in view above it: the running targets
// that fit, "... N more running" for the rest, and a counts line last
// ("12/128 ended: 10 OK, 2 NG; 64 running, 52 waiting").
QStringList LiveBlock(const QList<TargetRun>& runs, TerminalSize size);

// What `fleet` shows while it runs, on stdout. On a terminal: the live block at the
// bottom, redrawn in place (each frame one write that moves up over the block and
// overwrites it line by line; nothing else on the screen is cleared) at most about ten
// times a second, with the completion lines scrolling above it. Otherwise only the
// completion lines.
class FleetStatus : public QObject {
public:
    // Where the frames go and how large the terminal is (tests give their own).
    struct Terminal {
        std::function<void(const QByteArray&)> write;
        std::function<TerminalSize()> size;
    };
    // The standard output and its window size.
    static Terminal StandardOutput();

    FleetStatus(const QList<TargetRun>& runs, bool terminal, Terminal output = StandardOutput());
    // A running target's step or progress changed.
    void Changed();
    // A target ended: its completion line, then the live block again.
    void Completed(const TargetRun& run);
    // Clears the live block before the summary.
    void Finish();
    // A line on stderr above the live block.
    void Notice(const QString& line);

private:
    void Draw(const QString& above = QString());
    // Back to the live block's first line (nothing written when there is none).
    QString UpOverBlock() const;

    const QList<TargetRun>& runs_;
    bool terminal_;
    Terminal output_;
    int completed_ = 0;
    int liveLines_ = 0;
    QElapsedTimer sinceDraw_;
    QTimer pendingDraw_;
};

}  // namespace kx4::cli
