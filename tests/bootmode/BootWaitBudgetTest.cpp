// The time-outs of the boot-mode waits and the fixed pauses of the opening, with
// the real timing table. The link's clock moves only while a wait blocks, so a
// wait's budget shows as the time that passed, exactly, however fast the machine runs.
#include "BootProtocol.h"
#include "BootSetup.h"
#include "EventWait.h"
#include "FlashOperations.h"
#include "ScriptedLink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx4 {
namespace {

using test::Bytes;

class BootWaitBudgetTest : public ::testing::Test {
protected:
    // The time that passed on the link's clock during the operation.
    std::uint32_t Budget(const std::function<void()>& operation)
    {
        const std::uint32_t start = link.NowMs();
        operation();
        return link.NowMs() - start;
    }

    ScopedTiming realTiming{TimingTable{}};
    test::ScriptedLink link;
    FirmwareImage image = test::BlankImage();
    BootProtocol protocol{link, image};
    FlashOperations flash{protocol};
};

TEST_F(BootWaitBudgetTest, EveryWaitEndsAtItsTimeOut)
{
    std::uint8_t status = 0;
    BootBuffer buffer;
    const struct {
        const char* name;
        const char* reply;  // what arrives before the time-out
        std::function<void()> operation;
        std::uint32_t budget;
        int unreadAfter;  // bytes of that reply still unread when the wait gives up
    } cases[] = {
        {"acknowledgement", "", [&] { protocol.SelErase(); }, 1000, 0},
        // The error code is awaited in what is left of the same budget.
        {"negative reply without its error code", "15", [&] { protocol.SelErase(); }, 1000, 0},
        {"sized response", "", [&] { protocol.SupportDevice(buffer); }, 1000, 0},
        // Header and body share one budget.
        {"sized response cut short", "30 05 01", [&] { protocol.SupportDevice(buffer); }, 1000, 3},
        {"memory read", "", [&] { protocol.MemRead(1, 0xFFFA0000, 256, false); }, 3000, 0},
        {"memory read cut short", "52 00 00 01 00 AA", [&] { protocol.MemRead(1, 0xFFFA0000, 256, false); }, 3000, 6},
        {"state-transition status", "", [&] { protocol.EraseStatusSet(status); }, 1000, 0},
        {"lock-bit status", "", [&] { protocol.ReadLockBitStatus(0xFFFEFFFF, status); }, 1000, 0},
        {"lock-bit negative reply without its error code", "F1",
         [&] { protocol.ReadLockBitStatus(0xFFFEFFFF, status); }, 1000, 0},
        {"CRC reply", "9F 12", [&] { flash.CheckImageCrc(); }, 1000, 2},
        {"restart", "", [&] { flash.RestartReader(); }, 1000, 0},
        // The programming loop's halves: the budget starts as the unit goes out.
        {"programming unit", "",
         [&] { protocol.WaitAck(bootcode::kAck, protocol.SendProgramPacket(ProgramPacket(0xFFFC0000, {}))); }, 1000, 0},
        {"programming unit refused without its error code", "15",
         [&] { protocol.WaitAck(bootcode::kAck, protocol.SendProgramPacket(ProgramPacket(0xFFFC0000, {}))); }, 1000, 0},
    };
    for (const auto& c : cases) {
        link.Answer(Bytes(c.reply));
        const int receivedBefore = link.ReceivedCount();
        EXPECT_EQ(Budget(c.operation), c.budget) << c.name;
        EXPECT_EQ(link.RxAvailable(), c.unreadAfter) << c.name;
        // The reply did arrive in time: the ring took all of it.
        EXPECT_EQ(link.ReceivedCount() - receivedBefore, static_cast<int>(Bytes(c.reply).size())) << c.name;
        EXPECT_EQ(link.sent.size(), 1) << c.name << ": one request, no retry";
        link.sent.clear();
    }
}

// The fixed pauses keep their length: their sum shows in the pause total.
TEST_F(BootWaitBudgetTest, FixedPausesOfTheOpening)
{
    // No echo: 100 ms, 30 tries 50 ms apart, then 100 ms for a late echo.
    Millis before = PausedTotal();
    EXPECT_FALSE(protocol.MatchBitRate());
    EXPECT_EQ(PausedTotal() - before, Millis{1700});
    EXPECT_EQ(link.SentBytes(), QByteArray(30, '\0'));

    // The 100 ms after the new bit rate come also when it is refused.
    McuSettings mcu;
    const ProtocolKeys keys;
    BootSetup setup{protocol, mcu, keys};
    link.sent.clear();
    link.Answer(Bytes("15 24"));
    before = PausedTotal();
    EXPECT_FALSE(setup.SelectBitRate(1152, 1356, 4, 2));
    EXPECT_EQ(PausedTotal() - before, Millis{100});
    EXPECT_EQ(test::Hex(link.SentBytes()), "3F 07 04 80 05 4C 02 04 02 DD");
}

}  // namespace
}  // namespace kx4
