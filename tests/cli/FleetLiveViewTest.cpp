// The fleet's live view on a terminal: each running target's line fits the width with
// its bar and percentage kept as long as they can be, the block fits the height with a
// site of 128, and each frame redraws the block in place in one write.
#include "FleetStatus.h"
#include "TerminalScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kx4::cli {
namespace {

using test::TerminalScreen;

// Builds a target that has started and is still running. The endpoint is split at the first colon
// into address and port; the port goes through toInt, so a text without a port gives 0. A percent
// of -1, the default, means the step reports no progress: progressSeen stays false and percent is
// clamped to 0, so the line shows the step without a bar.
TargetRun Running(const QString& endpoint, const QString& name, const QStringList& stepsDone, const QString& step,
                  int percent = -1, const QString& address = QString())
{
    TargetRun run;
    run.target.address = endpoint.section(':', 0, 0);
    run.target.port = endpoint.section(':', 1, 1).toInt();
    run.target.name = name;
    run.started = true;
    run.running = true;
    run.stepsDone = stepsDone;
    run.step = step;
    run.progressSeen = percent >= 0;
    run.percent = std::max(0, percent);
    run.address = address;
    return run;
}

// The four steps finished before the write. On a wide line each shows as "<step> OK". When the
// width shrinks they are the next part dropped after the flash address.
const QStringList kBeforeWrite{"entry", "setup", "id-check", "erase"};

// Each case fits the same two runs into fewer columns, with the endpoint column 16 wide and the
// name column 6 wide. The filled cells of a bar follow the percent rounded down: 45 % of 20 cells
// is 9, of 10 cells 4.5 gives 4, and of 6 cells 2.7 gives 2.
TEST(FleetLiveView, ALineGivesWayPartByPartAndKeepsTheBarAndPercentage)
{
    // One run is mid-write with progress 45 and a flash address, so every part of a line can
    // appear. The other is in verify with no progress, so it has no bar to keep.
    const TargetRun writing = Running("192.0.2.10:10777", "gate-1", kBeforeWrite, "write", 45, "FFFCB300");
    const TargetRun verifying = Running("192.0.2.12:9004", "c", {"write"}, "verify");
    // The cases hold references to the two runs above, which outlive the loop.
    const struct {
        const TargetRun& run;
        int columns;
        const char* line;
    } cases[] = {
        {writing, 120,
         "192.0.2.10:10777 gate-1 entry OK  setup OK  id-check OK  erase OK  write    [#########...........]  45% "
         "FFFCB300"},
        // The flash address goes first, then the steps passed.
        {writing, 110,
         "192.0.2.10:10777 gate-1 entry OK  setup OK  id-check OK  erase OK  write    [#########...........]  45%"},
        {writing, 79, "192.0.2.10:10777 gate-1 write    [#########...........]  45%"},
        // Then the bar down to ten cells, then the name (cut, marked), then the bar down to four.
        {writing, 50, "192.0.2.10:10777 gate-1 write    [####......]  45%"},
        {writing, 48, "192.0.2.10:10777 gat~ write    [####......]  45%"},
        {writing, 45, "192.0.2.10:10777 write    [####......]  45%"},
        {writing, 39, "192.0.2.10:10777 write    [##....]  45%"},
        // Narrower than the shortest shape: cut, never wrapped.
        {writing, 30, "192.0.2.10:10777 write    [#.."},
        // A step without progress has no bar: only the steps passed give way.
        {verifying, 40, "192.0.2.12:9004  c      write OK  verify"},
        {verifying, 30, "192.0.2.12:9004  c      verify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const QString line = FittedStatusLine(c.run, 16, 6, c.columns);
        EXPECT_EQ(line, QString::fromUtf8(c.line));
        // The width is measured with DisplayWidth rather than the string length, so wide
        // characters count as the room they take. At 30 and 39 columns the line fills the width
        // exactly, which is why this check is LE.
        EXPECT_LE(DisplayWidth(line), c.columns);
    }
}

// 128 targets: 40 ended, 64 running, 24 waiting.
QList<TargetRun> SiteOf128()
{
    // Indices 1 to 40 have ended (1 to 37 OK, 38 and 39 NG, 40 not found), 41 to 104 are running
    // (64) and 105 to 128 wait (24). Each running percent is (i*3) % 100, so target 41 shows 123 %
    // 100 = 23 and target 53 shows 59.
    QList<TargetRun> runs;
    for (int i = 1; i <= 128; ++i) {
        TargetRun run =
            Running(QStringLiteral("127.0.1.%1:10777").arg(i), QStringLiteral("rw-%1").arg(i, 3, 10, QLatin1Char('0')),
                    kBeforeWrite, "write", (i * 3) % 100, QStringLiteral("FFFC%1").arg(i * 256, 4, 16));
        // Ended targets keep started and their steps but are no longer running, so the live block
        // leaves them out and only its counts line reports them.
        if (i <= 40) {
            run.running = false;
            run.result = i <= 37 ? TargetResult::Ok : i <= 39 ? TargetResult::Ng : TargetResult::NotFound;
        } else if (i > 104) {
            // A waiting target is a default TargetRun that keeps only its target, so it counts
            // neither as started nor as running.
            const FleetTarget target = run.target;
            run = TargetRun();
            run.target = target;
        }
        runs << run;
    }
    return runs;
}

TEST(FleetLiveView, ASiteOf128FitsEightyByTwentyFourWithRoomForTheLatestVerdicts)
{
    // At 80 columns the running lines drop the steps passed and the flash address but keep the
    // name and a 20-cell bar. The endpoint column is 17 wide because targets 100 and above have
    // three digits in their last group. The shorter endpoints therefore get two spaces before the
    // name.
    const QStringList block = LiveBlock(SiteOf128(), {80, 24});
    const QStringList expected{
        "127.0.1.41:10777  rw-041 write    [####................]  23%",
        "127.0.1.42:10777  rw-042 write    [#####...............]  26%",
        "127.0.1.43:10777  rw-043 write    [#####...............]  29%",
        "127.0.1.44:10777  rw-044 write    [######..............]  32%",
        "127.0.1.45:10777  rw-045 write    [#######.............]  35%",
        "127.0.1.46:10777  rw-046 write    [#######.............]  38%",
        "127.0.1.47:10777  rw-047 write    [########............]  41%",
        "127.0.1.48:10777  rw-048 write    [########............]  44%",
        "127.0.1.49:10777  rw-049 write    [#########...........]  47%",
        "127.0.1.50:10777  rw-050 write    [##########..........]  50%",
        "127.0.1.51:10777  rw-051 write    [##########..........]  53%",
        "127.0.1.52:10777  rw-052 write    [###########.........]  56%",
        "127.0.1.53:10777  rw-053 write    [###########.........]  59%",
        "... 51 more running",
        "40/128 ended: 37 OK, 2 NG, 1 not found; 64 running, 24 waiting",
    };
    // The 13 running lines and "... 51 more running" account for all 64 running targets (13 + 51).
    // With the counts line the block is 15 lines, and 15 + 8 = 23 fits in 24 rows.
    EXPECT_EQ(block, expected);
    // Eight rows above it stay for the completion lines.
    EXPECT_LE(block.size() + 8, 24);
}

// For each height the block shows fewer running lines, but its last line is always the counts
// line. At 3 rows only the counts line is left. At 5 and 6 rows there is one running line, the
// "more" line and the counts. At 9 rows there are three running lines. At 200 x 120 all 64 running
// lines and the counts show, 65 lines with no "more" line.
TEST(FleetLiveView, TheBlockKeepsItsCountsLineOnAnyHeight)
{
    const QList<TargetRun> runs = SiteOf128();
    const struct {
        TerminalSize size;
        int lines;
        int running;
    } cases[] = {{{80, 3}, 1, 0}, {{80, 5}, 3, 1}, {{80, 6}, 3, 1}, {{80, 9}, 5, 3}, {{200, 120}, 65, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.rows);
        const QStringList block = LiveBlock(runs, c.size);
        ASSERT_EQ(block.size(), c.lines);
        EXPECT_LT(block.size(), c.size.rows);
        // A running line is recognised by its " write " step; neither the counts line nor the
        // "more" line holds that text.
        EXPECT_EQ(block.filter(QStringLiteral(" write ")).size(), c.running);
        EXPECT_EQ(block.last(), "40/128 ended: 37 OK, 2 NG, 1 not found; 64 running, 24 waiting");
        // The "more" line appears only when some running targets are hidden and the block has more
        // than one line. It names how many are left out: 64 minus those shown.
        if (c.running < 64 && c.lines > 1) {
            EXPECT_EQ(block.at(block.size() - 2), QStringLiteral("... %1 more running").arg(64 - c.running));
        }
        // Every block line stays strictly narrower than the terminal, unlike the single lines
        // above, which may fill it.
        for (const QString& line : block) {
            EXPECT_LT(DisplayWidth(line), c.size.columns) << line.toStdString();
        }
    }
}

// Three running targets: one writing at 45 % with a flash address, one erasing at 100 %, one
// verifying without progress.
QList<TargetRun> SmallSite()
{
    return {Running("127.0.0.2:10777", "gate-1", kBeforeWrite, "write", 45, "FFFCB300"),
            Running("127.0.0.3:10777", "gate-2", {"entry", "setup", "id-check"}, "erase", 100),
            Running("127.0.0.4:10777", "gate-3", {"write"}, "verify")};
}

TEST(FleetLiveView, FramesOfASmallSiteAtFortyAndTwoHundredColumns)
{
    // At 40 columns the two runs with a bar lose their name and the steps passed and keep a 7-cell
    // bar. 45 % gives 3 filled cells (3.15 rounded down) and 100 % fills all 7. The verifying run
    // has no bar, so its name and one passed step still fit. All endpoints here are 15 wide, so
    // one space follows each.
    EXPECT_EQ(LiveBlock(SmallSite(), {40, 24}), (QStringList{
                                                    "127.0.0.2:10777 write    [###....]  45%",
                                                    "127.0.0.3:10777 erase    [#######] 100%",
                                                    "127.0.0.4:10777 gate-3 write OK  verify",
                                                    "0/3 ended; 3 running, 0 waiting",
                                                }));
    // At 200 columns nothing gives way: all steps passed, 20-cell bars and the flash address show.
    EXPECT_EQ(LiveBlock(SmallSite(), {200, 24}),
              (QStringList{
                  "127.0.0.2:10777 gate-1 entry OK  setup OK  id-check OK  erase OK  write    "
                  "[#########...........]  45% FFFCB300",
                  "127.0.0.3:10777 gate-2 entry OK  setup OK  id-check OK  erase    [####################] 100%",
                  "127.0.0.4:10777 gate-3 write OK  verify",
                  "0/3 ended; 3 running, 0 waiting",
              }));
}

// A terminal the test holds: every write is one frame.
struct FakeTerminal {
    TerminalSize size;
    // Each write call lands here as one entry, so the number of entries is the number of frames.
    QList<QByteArray> writes;

    FleetStatus::Terminal Output()
    {
        // Both callbacks capture this, so the FakeTerminal must outlive the FleetStatus holding
        // them. The size is read at each call, so a change between frames is seen by the next one.
        return {.write = [this](const QByteArray& bytes) { writes << bytes; }, .size = [this] { return size; }};
    }
};

// Events until a frame was written (the view draws at most about ten times a second).
void WaitForAFrame(const FakeTerminal& terminal, qsizetype before)
{
    // Spins the event loop in slices of up to 10 ms until a write beyond `before` arrives or 10 s
    // have passed. A frame may come only once the event loop runs, so the test cannot look
    // straight after Changed().
    QElapsedTimer waited;
    waited.start();
    while (terminal.writes.size() == before && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_GT(terminal.writes.size(), before) << "no frame";
}

// Feeds each write into a 40 x 12 screen model and checks rows and cursor. Each frame leaves the
// cursor on the row below the block, so the next frame can move up over exactly the block's lines.
TEST(FleetLiveView, EachFrameRedrawsTheBlockInPlaceInOneWrite)
{
    QList<TargetRun> runs = SmallSite();
    FakeTerminal terminal;
    terminal.size = {40, 12};
    TerminalScreen screen(40, 12);
    FleetStatus status(runs, true, terminal.Output());

    status.Changed();
    WaitForAFrame(terminal, 0);
    // Exactly one write follows the first Changed(): the whole block goes out as a single frame.
    ASSERT_EQ(terminal.writes.size(), 1);
    screen.Feed(QString::fromUtf8(terminal.writes.last()));
    EXPECT_EQ(screen.Rows().mid(0, 5), (QStringList{
                                           "127.0.0.2:10777 write    [###....]  45%",
                                           "127.0.0.3:10777 erase    [#######] 100%",
                                           "127.0.0.4:10777 gate-3 write OK  verify",
                                           "0/3 ended; 3 running, 0 waiting",
                                           "",
                                       }));
    // The four block lines fill rows 0 to 3 and leave the cursor at row 4.
    EXPECT_EQ(screen.CursorRow(), 4);

    // Progress: the same rows overwritten, nothing scrolls.
    runs[0].percent = 90;
    status.Changed();
    WaitForAFrame(terminal, 1);
    screen.Feed(QString::fromUtf8(terminal.writes.last()));
    // 90 % of the 7-cell bar is 6.3, drawn as 6 filled cells.
    EXPECT_EQ(screen.Rows().at(0), "127.0.0.2:10777 write    [######.]  90%");
    // The cursor is back at row 4, so the second frame overwrote rows 0 to 3 instead of adding
    // rows below them.
    EXPECT_EQ(screen.CursorRow(), 4);

    // A target ends: its completion line takes the block's place (the terminal wraps it,
    // it is never cut) and the block follows, in one write.
    runs[0].running = false;
    runs[0].result = TargetResult::Ok;
    runs[0].romBefore = "N468-1.00";
    runs[0].romAfter = "N468-2.00";
    // 14230 ms is shown as 14.2 s in the completion line.
    runs[0].durationMs = 14230;
    status.Completed(runs[0]);
    // Completed() writes at once, without a turn of the event loop: the count goes from 2 to 3
    // directly.
    ASSERT_EQ(terminal.writes.size(), 3);
    // ESC[4A moves up over the four lines of the old block and \r returns to column 0. Each new
    // line ends with ESC[K, which erases what a longer old line left on it. ESC[J clears
    // everything below, since the new block may be shorter than the old one.
    EXPECT_EQ(terminal.writes.last(),
              QByteArray("\033[4A\r"
                         "[1/3] 127.0.0.2:10777 gate-1: OK (N468-1.00 -> N468-2.00, 14.2 s)\033[K\n"
                         "127.0.0.3:10777 erase    [#######] 100%\033[K\n"
                         "127.0.0.4:10777 gate-3 write OK  verify\033[K\n"
                         "1/3 ended: 1 OK; 2 running, 0 waiting\033[K\n"
                         "\033[J"));
    screen.Feed(QString::fromUtf8(terminal.writes.last()));
    // The completion line is longer than 40 columns and wraps onto two rows, so the three-line
    // block now takes rows 2 to 4.
    EXPECT_EQ(screen.Rows().mid(0, 6), (QStringList{
                                           "[1/3] 127.0.0.2:10777 gate-1: OK (N468-1",
                                           ".00 -> N468-2.00, 14.2 s)",
                                           "127.0.0.3:10777 erase    [#######] 100%",
                                           "127.0.0.4:10777 gate-3 write OK  verify",
                                           "1/3 ended: 1 OK; 2 running, 0 waiting",
                                           "",
                                       }));

    // Before the summary the block goes; the completion line stays.
    status.Finish();
    ASSERT_EQ(terminal.writes.size(), 4);
    // Finish() moves up over the three lines of the current block and clears from there down. The
    // completion line above it stays, and the summary can follow it.
    EXPECT_EQ(terminal.writes.last(), QByteArray("\033[3A\r\033[J"));
    screen.Feed(QString::fromUtf8(terminal.writes.last()));
    EXPECT_EQ(screen.Rows().mid(0, 3),
              (QStringList{"[1/3] 127.0.0.2:10777 gate-1: OK (N468-1", ".00 -> N468-2.00, 14.2 s)", ""}));
    // After the clear the cursor sits at row 2, just below the wrapped completion line.
    EXPECT_EQ(screen.CursorRow(), 2);
    EXPECT_EQ(screen.FullClears(), 0);
    // Of everything fed, only the completion line ran past the width; every frame line fit.
    EXPECT_EQ(screen.Overflows(), 1) << "only the completion line wrapped";
}

TEST(FleetLiveView, APipeGetsTheCompletionLinesOnly)
{
    QList<TargetRun> runs = SmallSite();
    FakeTerminal pipe;
    // Built with false as its second argument, the status draws no live block and writes each
    // completion as its line plus a newline.
    FleetStatus status(runs, false, pipe.Output());
    status.Changed();
    runs[2].running = false;
    runs[2].result = TargetResult::Ng;
    runs[2].durationMs = 8050;
    status.Completed(runs[2]);
    status.Finish();
    QElapsedTimer waited;
    waited.start();
    // Runs the event loop for 300 ms after Finish(), so any deferred frame would already be
    // written when the count is checked.
    while (waited.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);  // a pending frame would come now
    }
    ASSERT_EQ(pipe.writes.size(), 1);
    // The one write is exactly CompletionLine at position 1 of 3 followed by a newline, with no
    // escape sequence around it.
    EXPECT_EQ(pipe.writes.first(), CompletionLine(runs[2], 1, 3).toUtf8() + '\n');
    EXPECT_TRUE(pipe.writes.first().startsWith("[1/3] 127.0.0.4:10777 gate-3: NG"));
}

}  // namespace
}  // namespace kx4::cli
