#include "FakePeer.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::FakePeer;
using test::RecordingLogPane;
using test::RecordingPrompts;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), peer.Port()));
    }

    // Lets bytes reach the socket without running its read event.
    static void LetBytesArrive() { QThread::msleep(100); }

    // The sizes of the read events, taken from their "RX: " dumps.
    QList<int> ReadEventSizes() const
    {
        QList<int> sizes;
        for (const QString& line : pane.lines) {
            if (line.startsWith(QStringLiteral("RX: "))) {
                sizes.append(static_cast<int>((line.size() - 4) / 3));
            }
        }
        return sizes;
    }

    RecordingLogPane pane;
    RecordingPrompts prompts;
    TFlashWrRXCont controller{nullptr, &pane, McuSettings{}, {.prompts = &prompts}};
    FakePeer peer;
};

TEST_F(LinkTest, SendOnClosedLinkSendsNothingAndEmptiesRing)
{
    controller.Ring().SetIndices(40, 10);
    controller.MutableDisplay().fDispDebugInfo = 1;
    EXPECT_EQ(controller.SendBytes(QByteArray::fromHex("0200")), 0);
    EXPECT_EQ(controller.RxAvailable(), 0);
    EXPECT_EQ(controller.Ring().Head(), 0);
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(LinkTest, OpenLinkConnectsAndSendsWithTransmitDump)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    EXPECT_TRUE(controller.IsLinkOpen());
    controller.MutableDisplay().fDispDebugInfo = 1;
    EXPECT_EQ(controller.SendBytes(QByteArray::fromHex("02004f02900003e60d")), 9);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.received.size() == 9; }));
    EXPECT_EQ(pane.lines.last(), "TX: 02 00 4F 02 90 00 03 E6 0D ");
}

TEST_F(LinkTest, OpenLinkWhileOpenClosesFirstThenReconnects)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.Connections() == 2; }));
    EXPECT_TRUE(controller.IsLinkOpen());
}

TEST_F(LinkTest, DroppingAClosedLinkLeavesStatusBarAlone)
{
    controller.DropLink();
    EXPECT_FALSE(controller.IsLinkOpen());
    EXPECT_TRUE(prompts.statusTexts.isEmpty());
}

TEST_F(LinkTest, DropLinkWaitsUntilTheLinkIsClosed)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    controller.DropLink();
    EXPECT_FALSE(controller.IsLinkOpen());
    ASSERT_TRUE(test::WaitUntil([&] { return !peer.HasClient(); }));
}

TEST_F(LinkTest, ReadEventStoresAtMost1024Bytes)
{
    controller.MutableDisplay().fDispDebugInfo = 1;
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    peer.Send(QByteArray(3000, '\x5A'));
    LetBytesArrive();
    ASSERT_TRUE(test::WaitUntil([&] { return controller.RxAvailable() == 3000; }));
    EXPECT_EQ(ReadEventSizes(), (QList<int>{1024, 1024, 952}));
}

TEST_F(LinkTest, ReadEventWrapsAtTheRingEnd)
{
    controller.MutableDisplay().fDispDebugInfo = 1;
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    controller.Ring().SetIndices(16000, 16000);
    QByteArray data(1000, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    peer.Send(data);
    LetBytesArrive();
    ASSERT_TRUE(test::WaitUntil([&] { return controller.RxAvailable() == 1000; }));
    EXPECT_EQ(ReadEventSizes(), QList<int>{1000});
    EXPECT_EQ(controller.Ring().Head(), 616);
    EXPECT_EQ(controller.Ring().RawAt(16383), static_cast<std::uint8_t>(data[383]));
    EXPECT_EQ(controller.Ring().RawAt(0), static_cast<std::uint8_t>(data[384]));
}

TEST_F(LinkTest, FloodBeyondTheRingIsDroppedNotOverwritten)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    QByteArray flood(20000, '\x33');
    flood[0] = '\x01';
    peer.Send(flood);
    ASSERT_TRUE(test::WaitUntil([&] { return controller.Ring().Dropped() == 20000 - 16383; }));
    EXPECT_EQ(controller.RxAvailable(), 16383);
    EXPECT_EQ(controller.ReadRxByte(), 0x01);
}

TEST_F(LinkTest, RefusedConnectLogsSocketErrorAndTimesOut)
{
    ScopedTiming timing([] {
        TimingTable t;
        t.linkTimeout = Millis{300};
        return t;
    }());
    controller.MutableDisplay().fDispDebugInfo = 1;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), closed.serverPort()));
    closed.close();  // nothing listens there any more
    EXPECT_EQ(controller.OpenLink(), 0);
    EXPECT_FALSE(controller.IsLinkOpen());
    EXPECT_TRUE(pane.Contains(QStringLiteral("ClientSocket Error")));
    EXPECT_EQ(prompts.statusTexts, QStringList{QStringLiteral("ソケット処理中...")});
}

TEST_F(LinkTest, PeerClosingShowsAsClosedLink)
{
    controller.MutableDisplay().fDispDebugInfo = 1;
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    peer.CloseClient();
    ASSERT_TRUE(test::WaitUntil([&] { return !controller.IsLinkOpen(); }));
    EXPECT_EQ(controller.SendBytes(QByteArray("x")), 0);
    // An orderly close by the device server is a disconnect, not a socket error.
    EXPECT_FALSE(pane.Contains(QStringLiteral("ClientSocket Error")));
}

TEST_F(LinkTest, PeerResettingTheConnectionIsASocketError)
{
    controller.MutableDisplay().fDispDebugInfo = 1;
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    peer.ResetClient();
    ASSERT_TRUE(test::WaitUntil([&] { return !controller.IsLinkOpen(); }));
    EXPECT_EQ(pane.lines.count(QStringLiteral("ClientSocket Error")), 1);
}

}  // namespace
}  // namespace kx4
