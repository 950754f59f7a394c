// The stop rule while the R/W's flash is rewritten: which signal stops at once, which
// only warns, and the signal number the watcher hands on.
#include "AbortConfirmation.h"
#include "InterruptWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace kx4::cli {
namespace {

using namespace std::chrono_literals;

TEST(AbortConfirmation, OnlyACtrlCAtATerminalDuringTheRewriteWaitsForASecondOne)
{
    // Times are offsets from a default-constructed time point, so the 5-second window is checked
    // exactly and no real clock is read: 4900 ms after a warning stops, 5100 ms warns again.
    const AbortConfirmation::Clock::time_point t0{};
    // One signal: whether the flash is being erased or written at that moment, when it comes, and
    // whether StopsNow must answer true.
    struct Press {
        int signal;
        bool rewriting;
        std::chrono::milliseconds at;
        bool stops;
    };
    struct Case {
        const char* name;
        bool interactive;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"first press warns, second within the window stops",
         true,
         {{SIGINT, true, 0ms, false}, {SIGINT, true, 4900ms, true}}},
        {"second press after the window warns again",
         true,
         {{SIGINT, true, 0ms, false}, {SIGINT, true, 5100ms, false}, {SIGINT, true, 6000ms, true}}},
        {"the window counts from the last warning",
         true,
         {{SIGINT, true, 0ms, false}, {SIGINT, true, 9000ms, false}, {SIGINT, true, 13000ms, true}}},
        {"outside the erase and the write at once", true, {{SIGINT, false, 0ms, true}}},
        {"a warning, then the write ended: at once",
         true,
         {{SIGINT, true, 0ms, false}, {SIGINT, false, 20000ms, true}}},
        {"SIGTERM at once", true, {{SIGTERM, true, 0ms, true}}},
        {"SIGHUP at once", true, {{SIGHUP, true, 0ms, true}}},
        {"SIGQUIT at once", true, {{SIGQUIT, true, 0ms, true}}},
        {"no terminal: at once", false, {{SIGINT, true, 0ms, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh confirmation for each case, so a warning left by one case never opens a window
        // for the next.
        AbortConfirmation confirmation(c.interactive);
        for (const Press& press : c.presses) {
            // The press's offset is streamed so that a failing expectation shows which press it
            // was.
            EXPECT_EQ(confirmation.StopsNow(press.signal, press.rewriting, t0 + press.at), press.stops)
                << press.at.count();
        }
    }
}

TEST(AbortConfirmation, TheWarningSaysWhatAbortingLeavesAndTheWayBack)
{
    // The warning repeats the given command line unchanged as the way back and ends with a
    // newline.
    EXPECT_EQ(HalfWrittenWarning(QStringLiteral("kx4update-cli update --rewrite --host 127.0.0.2 --port 10777")),
              QStringLiteral("kx4update-cli: aborting now leaves the R/W half-written in its boot program; press "
                             "Ctrl-C again within 5 seconds to abort. The way back: switch the R/W off and on, then "
                             "run: kx4update-cli update --rewrite --host 127.0.0.2 --port 10777\n"));
}

TEST(InterruptWatcher, EachSignalIsHandedOnWithItsNumber)
{
    // The three signals are raised before any watcher exists; the check right after construction
    // expects them already handed to the callback, in the order raised.
    InterruptWatcher::CatchStopSignals();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    std::vector<int> seen;
    InterruptWatcher watcher([&seen](int signal) { seen.push_back(signal); });
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    // One count per raised signal, the same three the callback saw.
    EXPECT_EQ(watcher.SignalCount(), 3);
}

}  // namespace
}  // namespace kx4::cli
