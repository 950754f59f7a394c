// The time-outs of the boot-mode waits and the fixed pauses of the opening, with
// the real timing table. The tick source moves on by a fixed step at every
// reading, so a wait's budget shows as the ticks it read, independent of how fast
// the machine runs.
#include "BootProtocol.h"
#include "BootSetup.h"
#include "EventWait.h"
#include "FakePeer.h"
#include "FlashOperations.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kx4 {
namespace {

using test::Bytes;

class SteppingTicks : public TickSource {
public:
    std::uint32_t NowMs() override
    {
        now += step;
        readings.push_back(now);
        return now;
    }
    std::uint32_t now = 0;
    std::uint32_t step = 1;
    std::vector<std::uint32_t> readings;
};

class BootWaitBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Listen(QHostAddress(QStringLiteral("127.0.0.3"))));
        controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), peer.Port()));
        ASSERT_EQ(controller.OpenLink(), 1);
        ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    }

    // Ticks from the stopwatch's start to the reading that ended the wait.
    std::uint32_t Budget(const std::function<void()>& operation)
    {
        ticks.readings.clear();
        ticks.step = kStep;
        operation();
        ticks.step = 1;
        return ticks.readings.empty() ? 0 : ticks.readings.back() - ticks.readings.front();
    }

    static constexpr std::uint32_t kStep = 50;
    ScopedTiming realTiming{TimingTable{}};
    SteppingTicks ticks;
    test::RecordingLogPane pane;
    RxRing ring;  // the controller's receive ring, looked into by the tests
    TFlashWrRXCont controller{nullptr, &pane, ControllerServices{.ticks = &ticks, .ring = &ring}};
    test::FakePeer peer;
    FirmwareImage image = test::BlankImage();
    BootProtocol protocol{controller, image};
    FlashOperations flash{protocol};
};

TEST_F(BootWaitBudgetTest, EveryWaitEndsAtItsTimeOut)
{
    std::uint8_t status = 0;
    BootBuffer buffer;
    const struct {
        const char* name;
        int requestLength;
        const char* reply;  // what arrives before the time-out
        std::function<void()> operation;
        std::uint32_t budget;
        int unreadAfter;  // bytes of that reply still unread when the wait gives up
    } cases[] = {
        {"acknowledgement", 1, "", [&] { protocol.SelErase(); }, 1000, 0},
        // The error code is awaited in what is left of the same budget.
        {"negative reply without its error code", 1, "15", [&] { protocol.SelErase(); }, 1000, 0},
        {"sized response", 1, "", [&] { protocol.SupportDevice(buffer); }, 1000, 0},
        // Header and body share one budget.
        {"sized response cut short", 1, "30 05 01", [&] { protocol.SupportDevice(buffer); }, 1000, 3},
        {"memory read", 12, "", [&] { protocol.MemRead(1, 0xFFFA0000, 256, false); }, 3000, 0},
        {"memory read cut short", 12, "52 00 00 01 00 AA", [&] { protocol.MemRead(1, 0xFFFA0000, 256, false); }, 3000,
         6},
        {"state-transition status", 1, "", [&] { protocol.EraseStatusSet(status); }, 1000, 0},
        {"lock-bit status", 7, "", [&] { protocol.ReadLockBitStatus(0xFFFEFFFF, status); }, 1000, 0},
        {"lock-bit negative reply without its error code", 7, "F1",
         [&] { protocol.ReadLockBitStatus(0xFFFEFFFF, status); }, 1000, 0},
        {"CRC reply", 1, "9F 12", [&] { flash.CheckImageCrc(); }, 1000, 2},
        {"restart", 1, "", [&] { flash.RestartReader(); }, 1000, 0},
        // The programming loop's halves: the budget starts as the unit goes out.
        {"programming unit", 262, "",
         [&] { protocol.WaitAck(bootcode::kAck, protocol.SendProgramPacket(ProgramPacket(0xFFFC0000, {}))); }, 1000, 0},
        {"programming unit refused without its error code", 262, "15",
         [&] { protocol.WaitAck(bootcode::kAck, protocol.SendProgramPacket(ProgramPacket(0xFFFC0000, {}))); }, 1000, 0},
    };
    for (const auto& c : cases) {
        peer.Expect(c.requestLength, Bytes(c.reply));
        EXPECT_EQ(Budget(c.operation), c.budget) << c.name;
        EXPECT_EQ(controller.RxAvailable(), c.unreadAfter) << c.name;
        // The reply did arrive in time: the ring stored all of it.
        EXPECT_EQ(ring.Head(), static_cast<int>(Bytes(c.reply).size())) << c.name;
    }
}

// The fixed pauses keep their length: their sum shows in the pause total.
TEST_F(BootWaitBudgetTest, FixedPausesOfTheOpening)
{
    // No echo: 100 ms, 30 tries 50 ms apart, then 100 ms for a late echo.
    Millis before = PausedTotal();
    EXPECT_FALSE(protocol.MatchBitRate());
    EXPECT_EQ(PausedTotal() - before, Millis{1700});
    ASSERT_TRUE(test::WaitUntil([&] { return peer.received.size() >= 30; }));
    EXPECT_EQ(peer.received, QByteArray(30, '\0'));

    // The 100 ms after the new bit rate come also when it is refused.
    McuSettings mcu;
    BootSetup setup{protocol, mcu, controller.Keys()};
    peer.received.clear();
    peer.Expect(10, Bytes("15 24"));
    before = PausedTotal();
    EXPECT_FALSE(setup.SelectBitRate(1152, 1356, 4, 2));
    EXPECT_EQ(PausedTotal() - before, Millis{100});
    EXPECT_EQ(test::Hex(peer.received), "3F 07 04 80 05 4C 02 04 02 DD");
}

}  // namespace
}  // namespace kx4
