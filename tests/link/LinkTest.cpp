#include "FakePeer.h"
#include "LinkProbe.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <vector>

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTcpSocket>

namespace kx4 {
namespace {

using test::FakePeer;
using test::RecordingLogPane;
using test::RecordingPrompts;

// Keeps every stamp the controller hands its probe, in order.
class RecordingProbe : public LinkProbe {
public:
    // One probe call. bytes is filled only for a send and count only for a receive; the other
    // field stays empty or zero.
    struct Event {
        QString what;  // "sending", "received" or the stage
        std::int64_t clockNs;
        QByteArray bytes;  // sending: the bytes
        int count;         // received: the byte count
    };
    void Received(std::int64_t clockNs, int count) override { events.push_back({"received", clockNs, {}, count}); }
    void Sending(std::int64_t clockNs, const QByteArray& bytes) override
    {
        events.push_back({"sending", clockNs, bytes, 0});
    }
    void Stage(std::int64_t clockNs, LinkStage stage) override
    {
        // Indexed by the LinkStage value cast to int, so these names must follow the enumerators'
        // order, and only the first four stage values have a name here.
        static const char* const kNames[] = {"speed switch started", "speed switch ended", "connect started",
                                             "connect ended"};
        events.push_back({kNames[static_cast<int>(stage)], clockNs, {}, 0});
    }
    // Collapses runs of the same kind into one entry, so received, received, sending gives
    // received, sending, which keeps the expected sequence independent of how many reads a reply
    // took.
    QStringList Kinds() const
    {
        QStringList kinds;
        for (const Event& e : events) {
            if (kinds.isEmpty() || kinds.last() != e.what) {  // a reply may come in several reads
                kinds.append(e.what);
            }
        }
        return kinds;
    }
    std::vector<Event> events;
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs if the peer cannot listen.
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
                // Each byte dumps as two hex digits and a blank after the four-character prefix,
                // so a 1024-byte read gives 4 + 3072 characters and (3076 − 4) / 3 = 1024.
                sizes.append(static_cast<int>((line.size() - 4) / 3));
            }
        }
        return sizes;
    }

    RecordingLogPane pane;
    RecordingPrompts prompts;
    RxRing ring;  // the controller's receive ring, looked into by the tests
    // Declared after pane, prompts and ring because its constructor takes their addresses; members
    // are built in declaration order and destroyed in reverse, so those three outlive it.
    TFlashWrRXCont controller{nullptr, &pane, {.prompts = &prompts, .ring = &ring}};
    FakePeer peer;
};

TEST_F(LinkTest, SendOnClosedLinkSendsNothingAndEmptiesRing)
{
    // Leaves 30 unread bytes (head 40, tail 10), so the test can see a send on a closed link flush
    // them.
    ring.SetIndices(40, 10);
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    EXPECT_EQ(controller.SendBytes(QByteArray::fromHex("0200")), 0);
    EXPECT_EQ(controller.RxAvailable(), 0);
    EXPECT_EQ(ring.Head(), 0);
    // No TX dump even with the debug display on, since nothing was sent.
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(LinkTest, OpenLinkConnectsAndSendsWithTransmitDump)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    EXPECT_TRUE(controller.IsLinkOpen());
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    // The return value is the count of bytes handed to the socket, all 9 here.
    EXPECT_EQ(controller.SendBytes(QByteArray::fromHex("02004f02900003e60d")), 9);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.received.size() == 9; }));
    EXPECT_EQ(pane.lines.last(), "TX: 02 00 4F 02 90 00 03 E6 0D ");
}

TEST_F(LinkTest, OpenLinkWhileOpenClosesFirstThenReconnects)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    // A second open on a live link still reports 1, and the peer counting two connections shows a
    // new socket was made rather than the old one kept.
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.Connections() == 2; }));
    EXPECT_TRUE(controller.IsLinkOpen());
}

TEST_F(LinkTest, DroppingAClosedLinkLeavesStatusBarAlone)
{
    // A drop on a link that was never opened must post no status text.
    controller.DropLink();
    EXPECT_FALSE(controller.IsLinkOpen());
    EXPECT_TRUE(prompts.statusTexts.isEmpty());
}

TEST_F(LinkTest, DropLinkWaitsUntilTheLinkIsClosed)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    controller.DropLink();
    // Checked as soon as DropLink returns, with no wait, so the close completes inside the call;
    // the peer only notices later through the event loop.
    EXPECT_FALSE(controller.IsLinkOpen());
    ASSERT_TRUE(test::WaitUntil([&] { return !peer.HasClient(); }));
}

TEST_F(LinkTest, ReadEventStoresAtMost1024Bytes)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    peer.Send(QByteArray(3000, '\x5A'));
    // The sleep keeps events from running, so all 3000 bytes sit in the socket before the first
    // read event. The sizes 1024, 1024 and 952 (3000 − 2048) then show the per-event cap.
    LetBytesArrive();
    ASSERT_TRUE(test::WaitUntil([&] { return controller.RxAvailable() == 3000; }));
    EXPECT_EQ(ReadEventSizes(), (QList<int>{1024, 1024, 952}));
}

TEST_F(LinkTest, ReadEventWrapsAtTheRingEnd)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    // Starts 16384 − 16000 = 384 slots before the ring's end, so the 1000 bytes wrap and the new
    // head is 16000 + 1000 − 16384 = 616.
    ring.SetIndices(16000, 16000);
    QByteArray data(1000, '\0');
    for (int i = 0; i < data.size(); ++i) {
        // i * 7 modulo 256 repeats only every 256 bytes, so data[383] and data[384] differ and a
        // shift at the wrap would show.
        data[i] = static_cast<char>(i * 7);
    }
    peer.Send(data);
    LetBytesArrive();
    ASSERT_TRUE(test::WaitUntil([&] { return controller.RxAvailable() == 1000; }));
    EXPECT_EQ(ReadEventSizes(), QList<int>{1000});
    EXPECT_EQ(ring.Head(), 616);
    EXPECT_EQ(ring.RawAt(16383), static_cast<std::uint8_t>(data[383]));
    EXPECT_EQ(ring.RawAt(0), static_cast<std::uint8_t>(data[384]));
}

TEST_F(LinkTest, FloodBeyondTheRingIsDroppedNotOverwritten)
{
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    QByteArray flood(20000, '\x33');
    // A distinct first byte shows that the oldest unread byte survives the overflow.
    flood[0] = '\x01';
    peer.Send(flood);
    // The ring holds at most 16383 unread bytes, so 20000 − 16383 = 3617 must be counted as
    // dropped.
    ASSERT_TRUE(test::WaitUntil([&] { return ring.Dropped() == 20000 - 16383; }));
    EXPECT_EQ(controller.RxAvailable(), 16383);
    EXPECT_EQ(controller.ReadRxByte(), 0x01);
}

TEST_F(LinkTest, RefusedConnectLogsSocketErrorAndTimesOut)
{
    // Starts from a default TimingTable with only linkTimeout cut to 300 ms, which bounds the test
    // if the open waited.
    ScopedTiming timing([] {
        TimingTable t;
        t.linkTimeout = Millis{300};
        return t;
    }());
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    QTcpServer closed;
    // Port 0 takes a free port from the system, and that port then serves as a target that
    // refuses.
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), closed.serverPort()));
    closed.close();  // nothing listens there any more
    EXPECT_EQ(controller.OpenLink(), 0);
    EXPECT_FALSE(controller.IsLinkOpen());
    EXPECT_TRUE(pane.Contains(QStringLiteral("ClientSocket Error")));
    // The status bar gets exactly this one text for the whole attempt.
    EXPECT_EQ(prompts.statusTexts, QStringList{QStringLiteral("ソケット処理中...")});
}

TEST_F(LinkTest, ARefusedConnectEndsAtOnceAndNamesItsReason)
{
    // The real link time-out: a refusal is final, nothing is waited for.
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const quint16 port = closed.serverPort();
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), port));
    closed.close();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(controller.OpenLink(), 0);
    // The bound is half of the default link time-out, so a refused connect has to return long
    // before that timer could end it.
    EXPECT_LT(clock.elapsed(), Timing().linkTimeout.count() / 2);
    EXPECT_EQ(controller.LastLinkFailure().kind, LinkFailureKind::Refused);
    const QString reason = QStringLiteral("Socket : connection refused (127.0.0.2:%1)").arg(port);
    // The pane holds only these two lines: the error header, then the reason with host and port.
    EXPECT_EQ(pane.lines, (QStringList{QStringLiteral("ClientSocket Error"), reason}));
    // Without a setup write before it, no second connect was tried.
    EXPECT_EQ(pane.lines.count(reason), 1);
}

TEST_F(LinkTest, ClaimingTheTargetFindsItFreeInUseOrClosed)
{
    ScopedTiming timing([] {
        TimingTable t;
        // The busy server below aborts each connection after 100 ms, inside this 500 ms hold, and
        // the test expects that abort to be reported as InUse.
        t.inUseHold = Millis{500};
        return t;
    }());
    // Free: the peer keeps the probe's connection, and the claim holds for this target.
    EXPECT_FALSE(controller.ClaimLinkTarget().Failed());
    // The probe's connection is the only one the peer has accepted so far.
    EXPECT_TRUE(test::WaitUntil([&] { return peer.Connections() == 1; }));
    EXPECT_FALSE(controller.IsLinkOpen()) << "the probe is not the link";
    EXPECT_FALSE(controller.ClaimLinkTarget().Failed());
    EXPECT_EQ(peer.Connections(), 1) << "asked once per target";

    // In use: a device server serving another client resets a second one shortly.
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    // Every accepted socket is aborted 100 ms later, so the controller's connection is first
    // accepted and then reset.
    QObject::connect(&busy, &QTcpServer::newConnection, [&busy] {
        QTcpSocket* second = busy.nextPendingConnection();
        // The socket is the timer's context, so the call is skipped if the socket is destroyed
        // first.
        QTimer::singleShot(100, second, [second] { second->abort(); });
    });
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), busy.serverPort()));
    EXPECT_EQ(controller.ClaimLinkTarget().kind, LinkFailureKind::InUse);
    EXPECT_EQ(controller.ClaimLinkTarget().kind, LinkFailureKind::InUse) << "asked again until found free";

    // Closed: refused.
    const quint16 port = busy.serverPort();
    busy.close();
    controller.SetLinkTarget(test::LinkTargetAt(peer.Address(), port));
    // The same port with its server closed is reported as Refused, not InUse.
    EXPECT_EQ(controller.ClaimLinkTarget().kind, LinkFailureKind::Refused);
}

TEST_F(LinkTest, PeerClosingShowsAsClosedLink)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    // Unlike ResetClient in the next test, this ends the connection in an orderly way.
    peer.CloseClient();
    ASSERT_TRUE(test::WaitUntil([&] { return !controller.IsLinkOpen(); }));
    // After the peer's close a send returns 0, as it does on a link that was never opened.
    EXPECT_EQ(controller.SendBytes(QByteArray("x")), 0);
    // An orderly close by the device server is a disconnect, not a socket error.
    EXPECT_FALSE(pane.Contains(QStringLiteral("ClientSocket Error")));
}

TEST_F(LinkTest, PeerResettingTheConnectionIsASocketError)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    peer.ResetClient();
    ASSERT_TRUE(test::WaitUntil([&] { return !controller.IsLinkOpen(); }));
    // Exactly one error line for the one reset.
    EXPECT_EQ(pane.lines.count(QStringLiteral("ClientSocket Error")), 1);
}

TEST_F(LinkTest, ProbeStampsEverySocketCallOnTheMonotonicClock)
{
    RecordingProbe probe;
    controller.SetProbe(&probe);
    // Taken before the open, so that every stamp can be checked against it.
    const std::int64_t start = LinkProbe::NowNs();
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    // Sets up the three-byte reply that WaitRxBytes waits for below.
    peer.Expect(3, test::Bytes("06 15 07"));
    EXPECT_EQ(controller.SendBytes(test::Bytes("50 51 52")), 3);
    ASSERT_TRUE(controller.WaitRxBytes(3, controller.DeadlineIn(Millis{10000})));
    controller.SetLinkSpeed(SpeedIndex::Bps115200);  // no speed control: only the drop

    EXPECT_EQ(probe.Kinds(), (QStringList{"connect started", "connect ended", "sending", "received",
                                          "speed switch started", "speed switch ended"}));
    int received = 0;
    std::int64_t previous = start;
    // Stamps must never go backwards from start, and the received counts must add up to the three
    // reply bytes however many reads it took.
    for (const RecordingProbe::Event& e : probe.events) {
        EXPECT_GE(e.clockNs, previous) << e.what.toStdString();
        previous = e.clockNs;
        received += e.count;
    }
    EXPECT_EQ(received, 3);
    // Index 2 is the send, after the two connect stages.
    EXPECT_EQ(probe.events[2].bytes, test::Bytes("50 51 52"));
    EXPECT_LE(previous, LinkProbe::NowNs());

    // Taken off again, it hears nothing more.
    controller.SetProbe(nullptr);
    const std::size_t seen = probe.events.size();
    // Reopening the open link closes it and connects again, and none of that reaches the detached
    // probe.
    ASSERT_EQ(controller.OpenLink(), 1);
    EXPECT_EQ(controller.SendBytes(test::Bytes("01")), 1);
    EXPECT_EQ(probe.events.size(), seen);
}

TEST_F(LinkTest, WaitBegunInsideAnotherWaitEndsOnItsOwnBytes)
{
    // A wait runs the event queue; work queued there may wait on the link as well.
    ASSERT_EQ(controller.OpenLink(), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return peer.HasClient(); }));
    bool innerArrived = false;
    int innerSaw = 0;
    // A zero-delay timer fires only when events run, so this lambda runs inside the outer
    // WaitRxBytes below.
    QTimer::singleShot(0, [&] {
        peer.Send(test::Bytes("AA"));
        // The inner wait needs one byte and ends on AA alone, while the outer wait needs two.
        innerArrived = controller.WaitRxBytes(1, controller.DeadlineIn(Millis{10000}));
        innerSaw = controller.RxAvailable();
        // BB is sent only after the inner wait, so the outer wait can finish only after control
        // returns to it.
        peer.Send(test::Bytes("BB"));
    });
    EXPECT_TRUE(controller.WaitRxBytes(2, controller.DeadlineIn(Millis{10000})));
    EXPECT_TRUE(innerArrived);
    // The inner wait saw just AA, and both bytes are still in the ring afterwards, so waiting
    // consumed nothing.
    EXPECT_EQ(innerSaw, 1);
    EXPECT_EQ(controller.ReadRxByte(), 0xAA);
    EXPECT_EQ(controller.ReadRxByte(), 0xBB);
    // And the kept wait still serves the next reply.
    peer.Send(test::Bytes("CC"));
    EXPECT_TRUE(controller.WaitRxBytes(1, controller.DeadlineIn(Millis{10000})));
    EXPECT_EQ(controller.ReadRxByte(), 0xCC);
}

}  // namespace
}  // namespace kx4
