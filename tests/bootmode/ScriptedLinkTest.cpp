// The protocol layers against a byte link in memory: no sockets, exact times; and
// the scripted link held against the controller it stands in for.
#include "BootProtocol.h"
#include "FakePeer.h"
#include "FirmwareImage.h"
#include "RwCommands.h"
#include "ScriptedLink.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::Bytes;
using test::ScriptedLink;

TEST(ScriptedLink, RomVersionQueryWithoutASocket)
{
    ScriptedLink link;
    link.Answer(Bytes("02 00 30 0A 90 4E 34 36 38 2D 32 2E 30 30 03 00 0D"), 30);
    ProtocolKeys keys;
    RwCommands rw(link, keys);
    EXPECT_EQ(rw.QueryRomVersion(false), 1);
    EXPECT_EQ(rw.RomVersion, QByteArray("N468-2.00"));
    EXPECT_EQ(link.sent, QList<QByteArray>{Bytes("02 00 4F 02 90 00 03 E6 0D")});
    EXPECT_EQ(link.NowMs(), 30U) << "the wait ended when the reply was in";
}

// A sized boot reply is read in two phases (code and size, then the rest); both
// phases share the one reply budget, so a reply whose rest never comes fails at
// the budget's end, not one budget after its header.
TEST(ScriptedLink, ABootReplyReadInPhasesSharesOneDeadline)
{
    ScriptedLink link;
    FirmwareImage image;
    BootProtocol boot(link, image);
    const ScopedTiming timing(TimingTable{});
    link.Answer(Bytes("30 0D"), 400);  // header only: 13 data bytes announced, none follow
    BootBuffer buffer;
    EXPECT_FALSE(boot.SupportDevice(buffer));
    EXPECT_EQ(link.NowMs(), static_cast<std::uint32_t>(Timing().bootReply.count()));
    EXPECT_EQ(boot.LastResult, 0);

    // The same with an answer that completes in time.
    link.Answer(Bytes("30 01 07"), 400);
    link.ArriveAt(link.NowMs() + 900, Bytes("C8"));  // checksum of 30 01 07: 0x100 - 0x38
    EXPECT_TRUE(boot.SupportDevice(buffer));
}

// The scripted link stands in for the controller only as long as it keeps the
// controller's rules: the same exchange writes the same log lines on both, for
// every setting of the display switches, and neither sends on a dropped link.
TEST(ScriptedLink, KeepsTheControllersLogAndSendRules)
{
    const ScopedTiming timing(FastTiming());
    const QByteArray request = Bytes("02 00 4F 02 90 00 03 E6 0D");
    const QByteArray reply = Bytes("02 00 30 0A 90 4E 34 36 38 2D 32 2E 30 30 03 00 0D");
    const ProtocolKeys keys;
    for (const int debug : {0, 1}) {
        for (const int tx : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "debug " << debug << ", transmit dumps " << tx);
            // Receive dumps stay off: over loopback they follow how the reply is split.
            const DisplaySwitches display{.fDispDebugInfo = debug, .fDispTxInfo = tx, .fDispRecInfo = 0};

            ScriptedLink scripted;
            scripted.SetDisplay(display);
            scripted.Answer(reply);
            ASSERT_EQ(RwCommands(scripted, keys).QueryRomVersion(true), 1);

            test::RecordingLogPane pane;
            TFlashWrRXCont controller(nullptr, &pane, ControllerServices{.display = display});
            test::FakePeer peer;
            ASSERT_TRUE(peer.Listen());
            controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), peer.Port()));
            ASSERT_EQ(controller.OpenLink(), 1);
            peer.Expect(static_cast<int>(request.size()), reply);
            ASSERT_EQ(RwCommands(controller, keys).QueryRomVersion(true), 1);

            ASSERT_FALSE(pane.lines.isEmpty());
            EXPECT_EQ(scripted.pane.lines, pane.lines);
            EXPECT_EQ(scripted.SentBytes(), request);
            EXPECT_EQ(peer.received, request);

            scripted.DropLink();
            controller.DropLink();
            EXPECT_EQ(scripted.SendBytes(request), 0);
            EXPECT_EQ(controller.SendBytes(request), 0);
            EXPECT_EQ(scripted.SentBytes(), request) << "nothing more went out";
        }
    }
}

}  // namespace
}  // namespace kx4
