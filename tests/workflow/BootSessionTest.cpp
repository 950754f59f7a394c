// The boot-mode session the update and read-flash share, over a scripted link and
// device steps that answer as told: the way in (program-mode entry, the boot
// program's speed), the step rows, and the way out (restart, the R/W's own speed,
// the five speeds in re-write mode).
#include "AppSettings.h"
#include "BootSession.h"
#include "ReaderState.h"
#include "RecordingSurfaces.h"
#include "ScriptedLink.h"
#include "SessionLog.h"
#include "UpdateSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace kx4 {
namespace {

// The speeds a link was switched to. Compared as a vector: Qt's own comparison of two
// empty lists hands memcmp null pointers, which the sanitizer build stops on.
std::vector<int> Speeds(const test::ScriptedLink& link)
{
    return {link.speeds.begin(), link.speeds.end()};
}

// Device steps that succeed unless told otherwise. The R/W's firmware answers only
// at its own speed: a query is answered when the link was last switched to it (or
// never switched).
class SpeedAwareSteps : public UpdateSteps {
public:
    // Holds a reference to the fixture's link, which is declared before the steps and so outlives
    // them.
    explicit SpeedAwareSteps(const test::ScriptedLink& link) : link_(link) {}

    // Each step records its name in calls and returns the flag or failAt test beside it, so a test
    // reads back which steps the session ran and in what order.
    bool EnterBootMode() override { return Call("entry", entryAccepted); }
    bool SetupBootMode() override { return Call("setup", failAt != "setup"); }
    // The recorded name carries the order asked for, so a test sees that primaryIdFirst given to
    // Begin reaches this call.
    bool CheckIdCode(bool primaryFirst) override
    {
        return Call(primaryFirst ? "id primary first" : "id fallback first", failAt != "id");
    }
    bool EraseUserArea(bool keepTop) override { return Rewrite(keepTop ? "erase keeping top" : "erase all"); }
    bool ProgramUserArea(bool keepTop) override { return Rewrite(keepTop ? "write keeping top" : "write all"); }
    // Both verify paths fail on failAt "verify": VerifyUserArea when the top is not kept,
    // CheckImageCrc when it is, as the row table below shows.
    bool VerifyUserArea(bool) override { return Call("read-back", failAt != "verify"); }
    bool CheckImageCrc() override { return Call("crc", failAt != "verify"); }
    bool RestartReader() override { return Call("restart", restartAcknowledged); }
    bool QueryRomVersion(bool) override
    {
        // Answers only when a speed is set for the R/W and the link is at it. For example, rwSpeed
        // 115200 is index 4; in re-write mode the link moves to 1, 2, 0, 4, so the fourth query is
        // the first answered.
        const bool answers = rwSpeed.has_value() && (link_.speeds.isEmpty() || link_.speeds.last() == ToInt(*rwSpeed));
        return Call("query", answers);
    }
    bool RestoreReaderSettings() override { return Call("restore", true); }
    // Fails on "read" like ReadUserArea, so one failAt value fails either way the old firmware is
    // read.
    bool KeepOldFirmware() override { return Call("keep", failAt != "read"); }
    bool PrepareBackupFolder() override { return true; }
    FlashReadResult ReadUserArea(const std::function<bool()>& stopRequested) override
    {
        calls.append(QStringLiteral("read"));
        FlashReadResult read;
        // The stop is checked before failAt, so a stop requested while failAt is "read" still
        // reports Cancelled.
        if (stopRequested && stopRequested()) {
            read.outcome = FlashReadOutcome::Cancelled;
            return read;
        }
        read.outcome = failAt == "read" ? FlashReadOutcome::Failed : FlashReadOutcome::Read;
        if (read.Ok()) {
            // Any non-empty content serves; the tests here look only at the outcome.
            read.startAddress = 0xFFFC0000;
            read.bytes = {0x12, 0x34};
        }
        return read;
    }

    // The session's rewriting flag as each step saw it, for the erase and the write.
    std::function<bool()> rewritingNow;
    QList<bool> rewritingSeen;

    QStringList calls;
    QString failAt;
    bool entryAccepted = true;
    bool restartAcknowledged = true;
    std::optional<SpeedIndex> rwSpeed = SpeedIndex::Bps115200;  // none: the R/W never answers

private:
    bool Call(const char* name, bool ok)
    {
        calls.append(QString::fromUtf8(name));
        return ok;
    }
    // failAt is compared with the name's first word, so "erase" fails both "erase keeping top" and
    // "erase all", and "write" fails both write steps.
    bool Rewrite(const char* name)
    {
        rewritingSeen.append(rewritingNow && rewritingNow());
        return Call(name, failAt != QString::fromUtf8(name).section(' ', 0, 0));
    }

    const test::ScriptedLink& link_;
};

class BootSessionTest : public ::testing::Test {
protected:
    BootSessionTest()
    {
        // reader.Speed starts at 115200 unless a test sets it.
        settings.ResWaitTime = 0;
        reader.Speed = SpeedIndex::Bps115200;
        // The lambda captures this and reads session, declared after steps; it is called only once
        // a step runs, when session exists.
        steps.rewritingNow = [this] { return session.Rewriting(); };
    }

    QStringList Log() const { return pane.lines; }

    test::ScriptedLink link;
    test::RecordingLogPane pane;
    test::RecordingView view;
    RunSettings settings;
    SessionLog log{&pane, settings.fDispDebugInfo};
    ReaderState reader;
    SpeedAwareSteps steps{link};
    // Built last from the members above; the declaration order is what makes them exist first.
    BootSession session{{link, steps, reader, view, log, settings}};
};

// Indices as the link records its speed switches, from 9600 at 0 to 115200 at 4.
constexpr int kBps9600 = 0;
constexpr int kBps19200 = 1;
constexpr int kBps38400 = 2;
constexpr int kBps57600 = 3;
constexpr int kBps115200 = 4;

// Entry through the firmware calls the entry step, then switches to index 1, 19200, unless the
// stored speed already is that. A refused entry logs NG: SetProgMode and switches nothing. Without
// the firmware route no entry step runs, yet the switch to 19200 still happens. reader.Speed never
// changes, since the way out needs it.
TEST_F(BootSessionTest, TheWayInThroughTheFirmwareOrStraightToTheBootProgram)
{
    struct Case {
        const char* name;
        bool throughFirmware;
        bool accepted;
        SpeedIndex stored;
        bool entered;
        QStringList calls;
        std::vector<int> speeds;
        QStringList log;
    };
    const Case cases[] = {
        {"program-mode command, then the matching speed",
         true,
         true,
         SpeedIndex::Bps115200,
         true,
         {"entry"},
         {kBps19200},
         {}},
        {"already at the matching speed", true, true, SpeedIndex::Bps19200, true, {"entry"}, {}, {}},
        {"the command refused: no speed switch",
         true,
         false,
         SpeedIndex::Bps115200,
         false,
         {"entry"},
         {},
         {"NG: SetProgMode"}},
        {"re-write mode: no command", false, false, SpeedIndex::Bps38400, true, {}, {kBps19200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.speeds.clear();
        pane.lines.clear();
        steps.calls.clear();
        steps.entryAccepted = c.accepted;
        reader.Speed = c.stored;
        // Begin runs before each case with default options.
        session.Begin({});
        EXPECT_EQ(session.Enter(c.throughFirmware), c.entered);
        EXPECT_EQ(session.Entered(), c.entered);
        EXPECT_EQ(steps.calls, c.calls);
        EXPECT_EQ(Speeds(link), c.speeds);
        EXPECT_EQ(reader.Speed, c.stored) << "the R/W's own speed is kept for the way out";
        EXPECT_EQ(Log(), c.log);
    }
}

// Restart comes first in every case. Outside re-write mode the link goes back to reader.Speed,
// 38400 here, with no query. In re-write mode the session tries 19200, 38400, 9600, 115200 and
// 57600, querying after each until one answers, and stores that speed. When none answers all five
// are tried and reader.Speed ends at 57600, the last tried, yet Leave still returns true; only a
// later QueryRomVersion fails and logs NG.
TEST_F(BootSessionTest, TheWayOutReconnectsAtTheStoredSpeedOrFindsItInReWriteMode)
{
    struct Case {
        const char* name;
        int rewriteMode;
        std::optional<SpeedIndex> rwSpeed;
        std::vector<int> speeds;
        int queriesInTheWayOut;
        SpeedIndex speedAfter;
        bool answers;
    };
    const Case cases[] = {
        {"the speed found at start-up", 0, SpeedIndex::Bps38400, {kBps38400}, 0, SpeedIndex::Bps38400, true},
        {"re-write mode, answering at the first speed",
         1,
         SpeedIndex::Bps19200,
         {kBps19200},
         1,
         SpeedIndex::Bps19200,
         true},
        {"re-write mode, answering at 115200 bit/s",
         1,
         SpeedIndex::Bps115200,
         {kBps19200, kBps38400, kBps9600, kBps115200},
         4,
         SpeedIndex::Bps115200,
         true},
        {"re-write mode, answering at the last speed",
         1,
         SpeedIndex::Bps57600,
         {kBps19200, kBps38400, kBps9600, kBps115200, kBps57600},
         5,
         SpeedIndex::Bps57600,
         true},
        {"re-write mode, never answering",
         1,
         std::nullopt,
         {kBps19200, kBps38400, kBps9600, kBps115200, kBps57600},
         5,
         SpeedIndex::Bps57600,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.speeds.clear();
        pane.lines.clear();
        steps.calls.clear();
        reader.RewriteMode = c.rewriteMode;
        reader.Speed = SpeedIndex::Bps38400;  // as the start-up check found it (or left it)
        steps.rwSpeed = c.rwSpeed;
        session.Begin({});
        ASSERT_TRUE(session.Leave());
        EXPECT_EQ(Speeds(link), c.speeds);
        EXPECT_EQ(steps.calls.count(QStringLiteral("query")), c.queriesInTheWayOut);
        EXPECT_EQ(steps.calls.first(), QStringLiteral("restart"));
        EXPECT_EQ(reader.Speed, c.speedAfter);
        EXPECT_TRUE(link.IsLinkOpen());
        EXPECT_EQ(session.QueryRomVersion(true), c.answers);
        EXPECT_EQ(Log(), c.answers ? QStringList{} : QStringList{"NG : Get ROM Version"});
    }
}

// Begin is not called here. With the restart unacknowledged, in either mode, Leave returns false
// after the restart alone: no query, no speed switch, one NG line.
TEST_F(BootSessionTest, AnUnacknowledgedRestartIsNotFollowedByAQuery)
{
    for (const int rewriteMode : {0, 1}) {
        SCOPED_TRACE(rewriteMode);
        link.speeds.clear();
        pane.lines.clear();
        steps.calls.clear();
        reader.RewriteMode = rewriteMode;
        steps.restartAcknowledged = false;
        EXPECT_FALSE(session.Leave());
        EXPECT_EQ(steps.calls, QStringList{"restart"});
        EXPECT_TRUE(link.speeds.isEmpty()) << "the boot program keeps its speed";
        EXPECT_EQ(Log(), QStringList{"NG: Restart"});
    }
}

// keepTop also sets primaryIdFirst, so the first two cases trace both paths: keeping the top runs
// the primary ID order and the CRC check, while not keeping it runs the fallback order and the
// read-back. A failure stops the rows at that step, and FailedStep names it.
TEST_F(BootSessionTest, RowsShowLogAndStopAtTheFirstFailure)
{
    using namespace boot_steps;
    const std::array<const BootStep*, 5> update{&kSetup, &kIdCheck, &kErase, &kWrite, &kVerify};
    struct Case {
        const char* name;
        QString failAt;
        bool keepTop;
        QStringList calls;
        QStringList log;
        const BootStep* failed;
    };
    const Case cases[] = {
        {"all rows",
         "",
         true,
         {"setup", "id primary first", "erase keeping top", "write keeping top", "crc"},
         {"書込設定   : OK", "ID照合     : OK", "イレース   : OK", "ライト     : OK", "ベリファイ : OK"},
         nullptr},
        {"without the firmware route",
         "",
         false,
         {"setup", "id fallback first", "erase all", "write all", "read-back"},
         {"書込設定   : OK", "ID照合     : OK", "イレース   : OK", "ライト     : OK", "ベリファイ : OK"},
         nullptr},
        {"the set-up fails", "setup", true, {"setup"}, {"書込設定   : NG"}, &kSetup},
        {"the erase fails",
         "erase",
         true,
         {"setup", "id primary first", "erase keeping top"},
         {"書込設定   : OK", "ID照合     : OK", "イレース   : NG"},
         &kErase},
        // The verification writes no NG line of its own.
        {"the verification fails",
         "verify",
         true,
         {"setup", "id primary first", "erase keeping top", "write keeping top", "crc"},
         {"書込設定   : OK", "ID照合     : OK", "イレース   : OK", "ライト     : OK"},
         &kVerify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        steps.calls.clear();
        steps.rewritingSeen.clear();
        view.steps.clear();
        steps.failAt = c.failAt;
        session.Begin({.keepTop = c.keepTop, .primaryIdFirst = c.keepTop});
        EXPECT_EQ(session.RunSteps(update), c.failed == nullptr);
        EXPECT_EQ(session.FailedStep(), c.failed);
        EXPECT_EQ(steps.calls, c.calls);
        EXPECT_EQ(Log(), c.log);
        // One view step per step called, so a failed run shows only the rows up to the failure.
        EXPECT_EQ(view.steps.size(), c.calls.size());
        for (const bool rewriting : steps.rewritingSeen) {
            EXPECT_TRUE(rewriting) << "the erase and the write run as rewriting";
        }
        EXPECT_FALSE(session.Rewriting()) << "not after the row";
    }
    // view.titles is never cleared, so this reads the first case: the set-up row gives an empty
    // title and the ID row its name.
    EXPECT_EQ(view.titles.mid(0, 2), (QStringList{"", "ID照合"}));
}

// The stopped flag given to the ended hook is the stop request, except where the row ends NG. For
// example, keep with failAt "read" logs 中断 when a stop is requested and NG when not; a stop after
// a complete read keeps the OK line, but RunSteps still returns false.
TEST_F(BootSessionTest, AStopShowsAsAStopOnlyWhereTheRowSaysSo)
{
    using namespace boot_steps;
    bool stop = false;
    struct Case {
        const char* name;
        const BootStep* row;
        bool stopRequested;
        QString failAt;
        bool ended;
        QString line;
    };
    const Case cases[] = {
        // read-flash: a stop cuts the read; a complete read is kept whatever came after.
        {"read-flash, stopped", &kReadFirmware, true, "", false, "リード     : 中断"},
        {"read-flash, failed", &kReadFirmware, false, "read", false, "リード     : NG"},
        {"read-flash, read", &kReadFirmware, false, "", true, "リード     : OK"},
        // The update: a stop while the old firmware is read ends it before the erase, read or not.
        {"keep, stopped after a complete read", &kKeepOldFirmware, true, "", false, "リード     : OK"},
        {"keep, stopped in the read", &kKeepOldFirmware, true, "read", false, "リード     : 中断"},
        {"keep, failed", &kKeepOldFirmware, false, "read", false, "リード     : NG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        steps.failAt = c.failAt;
        stop = c.stopRequested;
        // The lambda reads stop by reference, so setting stop per case changes what the session
        // sees.
        session.Begin({.stopRequested = [&stop] { return stop; }});
        const std::array<const BootStep*, 1> rows{c.row};
        std::optional<bool> stoppedSeen;
        BootStepHooks hooks;
        hooks.ended = [&](const BootStep&, bool, bool stopped) { stoppedSeen = stopped; };
        EXPECT_EQ(session.RunSteps(rows, hooks), c.ended);
        EXPECT_EQ(Log(), QStringList{c.line});
        ASSERT_TRUE(stoppedSeen.has_value());
        EXPECT_EQ(*stoppedSeen, c.stopRequested && c.line != QStringLiteral("リード     : NG"));
    }
    // view is not cleared between cases, so the six cases leave six texts and six titles.
    EXPECT_EQ(view.stepTexts, QStringList(6, QStringLiteral("リード中...")));
    EXPECT_EQ(view.titles, QStringList(6, QStringLiteral("リード")));
}

}  // namespace
}  // namespace kx4
