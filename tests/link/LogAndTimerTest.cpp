/*
 * Checks the log-line rule, the hex dump text, Deadline's tick arithmetic and a controller's
 * construction defaults, each with standalone objects and no link. ManualTicks supplies a clock
 * the tests move by hand.
 */
#include "Deadline.h"
#include "LogPane.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::RecordingLogPane;

TEST(LogRule, NotForcedLinesNeedDebugDisplay)
{
    RecordingLogPane pane;
    // A line is written when it is forced or when the debug display is on; with neither, it is
    // dropped.
    AppendLogLine(&pane, "quiet", false, false);
    EXPECT_TRUE(pane.lines.isEmpty());
    AppendLogLine(&pane, "forced", true, false);
    AppendLogLine(&pane, "debug", false, true);
    EXPECT_EQ(pane.lines, (QStringList{"forced", "debug"}));
    // A null pane is accepted and nothing is written.
    AppendLogLine(nullptr, "no pane", true, true);  // nothing to write into
}

TEST(LogRule, PaneIsClearedAtExactlyThousandLines)
{
    RecordingLogPane pane;
    for (int i = 0; i < 999; ++i) {
        AppendLogLine(&pane, QString::number(i), true, false);
    }
    // The pane keeps up to 1000 lines, and the 1001st append clears it first and then adds that
    // line alone.
    AppendLogLine(&pane, "line 1000", true, false);
    EXPECT_EQ(pane.LineCount(), 1000);
    EXPECT_EQ(pane.clears, 0);
    AppendLogLine(&pane, "after", true, false);
    EXPECT_EQ(pane.lines, QStringList{"after"});
    EXPECT_EQ(pane.clears, 1);
}

TEST(ByteDump, PrefixThenUpperCaseHexAndBlankPerByte)
{
    EXPECT_EQ(HexDump("TX: ", QByteArray::fromHex("02004f02900003e60d")), "TX: 02 00 4F 02 90 00 03 E6 0D ");
    EXPECT_EQ(HexDump("RX: ", {}), "RX: ");
    EXPECT_EQ(HexDump("", QByteArray::fromHex("ab")), "AB ");
    // Three bytes from index 2 on are shown as ** in place of their digits.
    EXPECT_EQ(HexDumpMasked("TX: ", QByteArray::fromHex("601041424310"), 2, 3), "TX: 60 10 ** ** ** 10 ");
}

// A tick source the test moves by hand.
class ManualTicks : public TickSource {
public:
    std::uint32_t NowMs() override { return now; }
    std::uint32_t now = 0;
};

TEST(Deadline, CountsAcrossTheThirtyTwoBitWrap)
{
    ManualTicks ticks;
    // 256 ms before the 32-bit tick counter wraps.
    ticks.now = 0xFFFFFF00U;
    const Deadline deadline(ticks, Millis{1000});
    EXPECT_FALSE(deadline.Expired());
    ticks.now += 999;  // wrapped: now is 0x000002E7
    EXPECT_LT(ticks.now, 0xFFFFFF00U);
    // Elapsed time is counted across the wrap, so 999 ms after the start has not expired even
    // though now reads lower than the start.
    EXPECT_FALSE(deadline.Expired());
    ticks.now += 1;
    EXPECT_TRUE(deadline.Expired());
}

TEST(Deadline, TheLinksClockStartsIt)
{
    ManualTicks ticks;
    ticks.now = 5000;
    RecordingLogPane pane;
    // The controller's deadlines read the tick source passed here, so this one expires exactly 10
    // ms after 5000.
    TFlashWrRXCont controller(nullptr, &pane, {.ticks = &ticks});
    const Deadline deadline = controller.DeadlineIn(Millis{10});
    ticks.now += 9;
    EXPECT_FALSE(deadline.Expired());
    ticks.now += 1;
    EXPECT_TRUE(deadline.Expired());
}

TEST(Controller, ConstructionDefaults)
{
    RecordingLogPane pane;
    TFlashWrRXCont controller(nullptr, &pane);
    EXPECT_EQ(controller.Display().fDispDebugInfo, 0);
    EXPECT_EQ(controller.Display().fDispTxInfo, 1);
    EXPECT_EQ(controller.Display().fDispRecInfo, 1);
    EXPECT_FALSE(controller.IsLinkOpen());
    {
        // No device server is set: there is nothing to connect to.
        const ScopedTiming timing([] {
            // Copies the current table and shortens only linkTimeout, so the failing open cannot
            // run long; the block limits the ScopedTiming to that open.
            TimingTable t = Timing();
            t.linkTimeout = Millis{300};
            return t;
        }());
        EXPECT_EQ(controller.OpenLink(), 0);
        EXPECT_FALSE(controller.IsLinkOpen());
    }
    EXPECT_EQ(controller.Keys().entryCode, "408351976");
}

TEST(Controller, DisplaySwitchesGivenAtConstruction)
{
    RecordingLogPane pane;
    // Designated initialisers: any field not named keeps its default.
    TFlashWrRXCont controller(nullptr, &pane, {.display = {.fDispDebugInfo = 1, .fDispTxInfo = 0, .fDispRecInfo = 0}});
    EXPECT_EQ(controller.Display().fDispDebugInfo, 1);
    EXPECT_EQ(controller.Display().fDispTxInfo, 0);
    EXPECT_EQ(controller.Display().fDispRecInfo, 0);
    // Not forced, but shown because the debug display was switched on at construction.
    controller.WriteLog(QStringLiteral("detail"), false);
    EXPECT_EQ(pane.lines, QStringList{QStringLiteral("detail")}) << "debug lines are shown";
}

}  // namespace
}  // namespace kx4
