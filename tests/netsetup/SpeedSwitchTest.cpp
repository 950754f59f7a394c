/*
 * Tests that switching a device server's serial speed is a UDP exchange. The controller sends a
 * setup query, takes the first 124-byte answer from the asked address and port, and writes that
 * record back with only the speed nibble changed. Each test swaps in a responder on the fake
 * server, calls ConfigureSerialSpeed directly or through the controller's SetLinkSpeed, then
 * checks the datagrams the server received and the pane lines. The fixture wires one controller
 * and one DeviceServerSpeedControl to the fake server, using shortened timings except in the
 * real-timing test.
 */
#include "DeviceServerSpeedControl.h"
#include "FakePeer.h"
#include "FakeUdpServer.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kx4::test {
namespace {

// Tests compare this pane line as a whole, so it must match the text the exchange writes when a
// reply wait runs out.
const QString kTimeOutLine = QStringLiteral("レスポンス待ち　タイムオーバー");
const QHostAddress kServerAddress(QStringLiteral("127.0.0.2"));

// Byte 3 is the command byte. A datagram shorter than 4 bytes yields 0, which no responder branch
// matches, so it goes unanswered.
std::uint8_t CommandOf(const QByteArray& datagram)
{
    return datagram.size() >= 4 ? static_cast<std::uint8_t>(datagram[3]) : 0;
}

class SpeedSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bind must succeed before Port() and Address() are read below, since both the
        // controller's target and the speed control are built from them.
        ASSERT_TRUE(server.Bind(kServerAddress));
        controller = std::make_unique<TFlashWrRXCont>(nullptr, &pane, ControllerServices{.prompts = &prompts});
        // The TCP target port is 0, so no connect to it can succeed unless a test sets another
        // target; the port-0 test relies on this.
        controller->SetLinkTarget(LinkTargetAt(server.Address(), 0));
        // The configuration port is the fake server's own port, and the speed control shares the
        // controller's tick source for its waits.
        control = std::make_unique<DeviceServerSpeedControl>(&pane, server.Port(), controller->Ticks());
    }

    // Answers the setup query with `setup` and the setup write with `ack`.
    void AnswerWith(const QByteArray& setup, const QByteArray& ack = Bytes("00 00 00 FB"))
    {
        // The responder sees each request and returns the datagrams the fake server sends back:
        // the setup record for the exact 4-byte query, the acknowledgement for any write whose
        // command byte is 0xFD, and nothing otherwise.
        server.responder = [setup, ack](const QByteArray& request) -> QList<QByteArray> {
            if (request == Bytes("00 00 00 F8")) {
                return {setup};
            }
            // An empty ack means the write gets no answer, which the unacknowledged-write test
            // uses.
            if (CommandOf(request) == 0xFD && !ack.isEmpty()) {
                return {ack};
            }
            return {};
        };
    }

    // Builds the write the controller should send: the 4-byte write header followed by bytes 4 to
    // 123 of the setup record, 124 bytes in all. Because the header is also 4 bytes, index 21
    // names the same byte in the record and in the write.
    static QByteArray ExpectedWrite(const QByteArray& setup, std::uint8_t speedByte)
    {
        QByteArray write = Bytes("00 00 00 FD") + setup.mid(4, 120);
        write[21] = static_cast<char>(speedByte);
        return write;
    }

    QList<QByteArray> ReceivedData() const
    {
        QList<QByteArray> data;
        for (const auto& d : server.received) {
            data.append(d.data);
        }
        return data;
    }

    // Members are built in declaration order, so the fast timing is in force before the pane,
    // server and controllers exist, and it is restored last on teardown.
    ScopedTiming timing{FastTiming()};
    RecordingLogPane pane;
    RecordingPrompts prompts;
    FakeUdpServer server;
    std::unique_ptr<TFlashWrRXCont> controller;
    std::unique_ptr<DeviceServerSpeedControl> control;
};

TEST_F(SpeedSwitchTest, RecordGoesBackUnchangedButForTheSpeedNibble)
{
    struct Case {
        int speedIndex;
        std::uint8_t received;
        std::uint8_t sent;
    };
    // Each row gives a speed index, the speed byte the setup record holds and the byte the write
    // must carry. The high nibble is kept and the low one is replaced: for index 4, 0x4C becomes
    // 0x48, and for index 3, 0xA0 becomes 0xA9. Indices 5 and -1 expect the same low nibble 1 as
    // index 1.
    const Case cases[] = {
        {4, 0x4C, 0x48}, {2, 0x4C, 0x40}, {0, 0x4C, 0x42}, {1, 0x4C, 0x41},
        {3, 0x4C, 0x49}, {3, 0xA0, 0xA9}, {5, 0x4C, 0x41}, {-1, 0xF7, 0xF1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speedIndex);
        // The fake server keeps every datagram across cases, so each case starts from an empty
        // record.
        server.received.clear();
        const QByteArray setup = SetupReply(c.received);
        AnswerWith(setup);

        // A return of 1 means the record was written back. Exactly two datagrams follow: the
        // query, then the write.
        EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndexFromInt(c.speedIndex), server.Address()), 1);
        ASSERT_EQ(server.received.size(), 2);
        EXPECT_EQ(Hex(server.received[0].data), QStringLiteral("00 00 00 F8"));
        EXPECT_EQ(Hex(server.received[1].data), Hex(ExpectedWrite(setup, c.sent)));
        // The device server on this host holds the configuration port: a free one serves.
        EXPECT_NE(server.received[0].senderPort, server.Port());
    }
    // An answered and acknowledged exchange writes nothing to the pane.
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(SpeedSwitchTest, WithoutA124ByteReplyNothingIsWritten)
{
    struct Case {
        const char* name;
        QList<QByteArray> replies;
    };
    const Case cases[] = {
        {"silent device server", {}},
        {"123-byte reply", {SetupReply(0x4C, 123)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        server.received.clear();
        // The lambda holds c by reference, which is valid only while this loop iteration runs. The
        // responder is replaced on each pass.
        server.responder = [&c](const QByteArray&) { return c.replies; };
        EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
        // With no usable reply, the query is the only datagram sent, the return is 0 and only the
        // time-out line appears.
        EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")}));
        EXPECT_EQ(pane.lines, QStringList({kTimeOutLine}));
    }
}

TEST_F(SpeedSwitchTest, ALongerReplyIsTakenAndOnlyItsRecordSentBack)
{
    // A 300-byte reply is still accepted, but the write is built only from its first 124 bytes.
    const QByteArray setup = SetupReply(0x4C, 300);
    AnswerWith(setup);
    EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 1);
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(server.received[1].data.size(), 124);
    EXPECT_EQ(Hex(server.received[1].data), Hex(ExpectedWrite(setup, 0x48)));
}

TEST_F(SpeedSwitchTest, ADatagramBeyond1024BytesKeepsItsFirst1024)
{
    // Even when the datagram is cut to 1024 bytes on receipt, the write still comes from the
    // record at its start.
    const QByteArray setup = SetupReply(0x4C, 1500);
    AnswerWith(setup);
    EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps38400, server.Address()), 1);
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(Hex(server.received[1].data), Hex(ExpectedWrite(setup, 0x40)));
}

TEST_F(SpeedSwitchTest, AnUnacknowledgedWriteStillCountsAsAnswered)
{
    const QByteArray setup = SetupReply(0x4C);
    struct Case {
        const char* name;
        QByteArray ack;
        bool timeOutLine;
    };
    const Case cases[] = {
        {"no acknowledgement", {}, true},
        // Not the acknowledgement's command byte: no answer at all.
        {"another command byte", Bytes("00 00 00 FA"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        server.received.clear();
        AnswerWith(setup, c.ack);
        // The return is 1 as soon as the write is sent; a missing or mismatched acknowledgement
        // only adds the time-out line.
        EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 1);
        EXPECT_EQ(server.received.size(), 2);
        EXPECT_EQ(pane.Contains(kTimeOutLine), c.timeOutLine);
    }
}

TEST_F(SpeedSwitchTest, DeviceInformationIsDecodedButAnswersNoQuery)
{
    QByteArray info = SetupReply(0x4C);
    // Setting command byte 0xF7 makes the 124-byte reply device information rather than a setup
    // answer.
    info[3] = static_cast<char>(0xF7);
    AnswerWith(info);
    EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
    EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")})) << "nothing written from it";
    // Device information decodes to three lines (ID, firmware, MAC address), and the time-out line
    // makes four.
    EXPECT_EQ(pane.lines.size(), 4) << "decoded as device information, then the time-out";
    EXPECT_EQ(pane.lines.last(), kTimeOutLine);
}

TEST_F(SpeedSwitchTest, OnlyTheAnswersCommandByteAndFullLengthCount)
{
    const QByteArray genuine = SetupReply(0x4C);
    // queryEcho carries the query's own command byte, noCommand carries byte 0, and the 0x07
    // records would yield a different speed byte (0x08) if one of them were wrongly written back.
    QByteArray queryEcho = SetupReply(0x07);
    queryEcho[3] = static_cast<char>(0xF8);  // the query's own command byte
    QByteArray noCommand = SetupReply(0x07, 200);
    noCommand[3] = '\0';
    struct Case {
        const char* name;
        QList<QByteArray> replies;
        bool written;
    };
    // Only the last two cases write. In both, the expected write comes from genuine: skipped
    // datagrams leave the wait running, and once genuine has been taken, a later full-length
    // answer does not replace it.
    const Case cases[] = {
        {"query command byte", {queryEcho}, false},
        {"no command byte", {noCommand}, false},
        {"one byte short", {SetupReply(0x07, 123)}, false},
        {"junk first, then the answer", {queryEcho, noCommand, SetupReply(0x07, 123), genuine}, true},
        {"a second answer cannot replace the first", {genuine, SetupReply(0x07)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.received.clear();
        pane.lines.clear();
        // Only requests with command byte 0xF8 get the case's replies. Any write is acknowledged,
        // so the write path never adds a time-out line.
        server.responder = [&c](const QByteArray& request) -> QList<QByteArray> {
            if (CommandOf(request) == 0xF8) {
                return c.replies;
            }
            return {Bytes("00 00 00 FB")};
        };
        EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), c.written ? 1 : 0);
        if (c.written) {
            ASSERT_EQ(server.received.size(), 2);
            EXPECT_EQ(Hex(server.received[1].data), Hex(ExpectedWrite(genuine, 0x48)));
        } else {
            EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")}));
            EXPECT_EQ(pane.lines, QStringList({kTimeOutLine}));
        }
    }
}

TEST_F(SpeedSwitchTest, IgnoredDatagramsShowWithTheDebugDisplay)
{
    QStringList debugLines;
    // The fifth argument receives debug-display lines. The fourth, a cancel token, is null here.
    DeviceServerSpeedControl logging(&pane, server.Port(), controller->Ticks(), nullptr,
                                     [&](const QString& line) { debugLines.append(line); });
    QByteArray queryEcho = SetupReply(0x07);
    queryEcho[3] = static_cast<char>(0xF8);
    AnswerWith(queryEcho);
    EXPECT_EQ(logging.ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
    // The fake device server on this host holds the configuration port: one line says a free port serves.
    EXPECT_EQ(
        debugLines,
        QStringList({DeviceServerSpeedControl::FreePortNotice(server.Port()),
                     QStringLiteral("UDP ignored: 124 bytes from %1:%2").arg(server.Address()).arg(server.Port())}));
    EXPECT_EQ(pane.lines, QStringList({kTimeOutLine})) << "the pane itself shows only the time-out";
}

TEST_F(SpeedSwitchTest, ACancelEndsTheExchangeAtOnce)
{
    // Only the cancel can end the reply wait here, and nothing follows it: no
    // time-out line, no setup write, no reopening.
    TimingTable endless = FastTiming();
    // A reply wait of ten minutes leaves the cancel as the only way out within the test run.
    endless.udpReply = Millis{600000};
    ScopedTiming waitTiming(endless);
    CancelToken cancel;
    DeviceServerSpeedControl cancellable(&pane, server.Port(), controller->Ticks(), &cancel);
    server.responder = [](const QByteArray&) { return QList<QByteArray>{}; };  // silent
    // The cancel fires from a single-shot timer, which can run only if ConfigureSerialSpeed
    // processes Qt events while it waits.
    QTimer::singleShot(30, &cancel, [&] { cancel.Cancel(); });

    EXPECT_EQ(cancellable.ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
    EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")}));
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(SpeedSwitchTest, RepliesFromAnyoneButTheAskedServerAreIgnored)
{
    // Same configuration port on another address, and the asked address from another port.
    FakeUdpServer otherAddress;
    ASSERT_TRUE(otherAddress.Bind(QHostAddress(QStringLiteral("127.0.0.3")), server.Port()));
    FakeUdpServer otherPort;
    ASSERT_TRUE(otherPort.Bind(kServerAddress));
    server.responder = [&](const QByteArray& request) -> QList<QByteArray> {
        // The last received datagram is the query just handled, which gives the controller's
        // sending address and port to reply to.
        const FakeUdpServer::Datagram& from = server.received.last();
        // Both forged records are sent while the real server stays silent, so the controller must
        // drop both and time out.
        otherAddress.SendTo(SetupReply(0x4C), from.sender, from.senderPort);
        otherPort.SendTo(SetupReply(0x4C), from.sender, from.senderPort);
        Q_UNUSED(request);
        return {};
    };
    EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
    EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")}));
    EXPECT_EQ(pane.lines, QStringList({kTimeOutLine}));
}

TEST_F(SpeedSwitchTest, SetLinkSpeedDropsTheLinkAndConfiguresLinkTargetsServer)
{
    FakePeer peer;
    ASSERT_TRUE(peer.Listen(kServerAddress));
    controller->SetLinkTarget(LinkTargetAt(server.Address(), peer.Port()));
    // An open TCP link to the peer lets the test check that SetLinkSpeed drops it before
    // configuring.
    ASSERT_EQ(controller->OpenLink(), 1);
    ASSERT_TRUE(WaitUntil([&] { return peer.HasClient(); }));
    controller->SetSpeedControl(control.get());
    const QByteArray setup = SetupReply(0x41);
    AnswerWith(setup);

    EXPECT_EQ(controller->SetLinkSpeed(SpeedIndex::Bps115200), SpeedSwitchResult::Switched);

    EXPECT_FALSE(controller->IsLinkOpen());
    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(Hex(server.received[1].data), Hex(ExpectedWrite(setup, 0x48)));
    EXPECT_TRUE(WaitUntil([&] { return !peer.HasClient(); })) << "the device server saw the link drop";
    // The first write to a target follows a connect and close that finds it free; then no
    // reconnect until the caller's OpenLink.
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_EQ(controller->SetLinkSpeed(SpeedIndex::Bps9600), SpeedSwitchResult::Switched);
    EXPECT_EQ(server.received.size(), 4);
    EXPECT_EQ(peer.Connections(), 2) << "the target is claimed once";
}

TEST_F(SpeedSwitchTest, SetLinkSpeedWithAClosedLinkOnlyConfigures)
{
    // A listening peer lets the claim check connect and close without an open link, so the switch
    // goes through with no status prompt.
    FakePeer peer;  // the device server's TCP port, free
    ASSERT_TRUE(peer.Listen(kServerAddress));
    controller->SetLinkTarget(LinkTargetAt(server.Address(), peer.Port()));
    AnswerWith(SetupReply(0x4C));
    controller->SetSpeedControl(control.get());
    EXPECT_EQ(controller->SetLinkSpeed(SpeedIndex::Bps9600), SpeedSwitchResult::Switched);
    EXPECT_FALSE(controller->IsLinkOpen());
    EXPECT_EQ(server.received.size(), 2);
    EXPECT_TRUE(prompts.statusTexts.isEmpty()) << "no link wait was needed";
}

TEST_F(SpeedSwitchTest, NothingIsWrittenToADeviceServerWhoseTcpPortCannotBeHad)
{
    // Target port 0: no connect can succeed, so the device server is not claimed.
    AnswerWith(SetupReply(0x4C));
    controller->SetSpeedControl(control.get());
    // The query is still sent and answered, but since the target cannot be claimed, the write is
    // withheld and the link failure is kept.
    EXPECT_EQ(controller->SetLinkSpeed(SpeedIndex::Bps9600), SpeedSwitchResult::NotWritten);
    EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")})) << "the query only";
    EXPECT_TRUE(controller->LastLinkFailure().Failed());
}

TEST_F(SpeedSwitchTest, AnUnansweredQueryIsReportedAsSuch)
{
    controller->SetSpeedControl(control.get());
    server.responder = [](const QByteArray&) -> QList<QByteArray> { return {}; };
    // A silent server gives Unanswered, a result distinct from NotWritten.
    EXPECT_EQ(controller->SetLinkSpeed(SpeedIndex::Bps9600), SpeedSwitchResult::Unanswered);
    EXPECT_EQ(ReceivedData(), QList<QByteArray>({Bytes("00 00 00 F8")}));
}

TEST_F(SpeedSwitchTest, LinesGoToThePaneWithoutDebugDisplayAndHonourTheLineLimit)
{
    // The debug display is off, so lines go to the pane. With 1000 lines already in it, the pane
    // is cleared once before the time-out line is added.
    test::SetDisplaySwitch(*controller, &DisplaySwitches::fDispDebugInfo, 0);
    for (int i = 0; i < 1000; ++i) {
        pane.AppendLine(QStringLiteral("old"));
    }
    // A 100-byte reply is below the 124 bytes required, so nothing is written.
    AnswerWith(SetupReply(0x4C, 100));
    EXPECT_EQ(control->ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
    EXPECT_EQ(pane.clears, 1);
    EXPECT_EQ(pane.lines, QStringList({kTimeOutLine}));
}

TEST_F(SpeedSwitchTest, AConfigurationPortHeldByAnotherProgramGivesWayToAFreePort)
{
    // Another program holds the configuration port on all addresses without sharing
    // it, so the query to 127.0.0.2 reaches that program, which does not answer.
    QUdpSocket holder;
    // DontShareAddress on AnyIPv4 keeps the configuration port from being bound again by the
    // controller, which must then send from a free port instead.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    SystemTickSource ticks;
    DeviceServerSpeedControl blockedControl(&pane, holder.localPort(), ticks);

    // No connection error is reported: the query goes out, reaches the holder, gets no answer, and
    // the exchange ends in a time-out.
    EXPECT_EQ(blockedControl.ConfigureSerialSpeed(SpeedIndex::Bps115200, QStringLiteral("127.0.0.2")), 0);
    EXPECT_FALSE(pane.Contains(QStringLiteral("接続エラー")));
    EXPECT_TRUE(pane.Contains(kTimeOutLine));
    ASSERT_TRUE(holder.hasPendingDatagrams());
    const QNetworkDatagram query = holder.receiveDatagram();
    EXPECT_EQ(Hex(query.data()), QStringLiteral("00 00 00 F8")) << "sent all the same";
    EXPECT_NE(query.senderPort(), holder.localPort()) << "from a free port of our own";
}

TEST(SpeedSwitchRealTiming, AnAnsweredExchangeTakesItsPauses)
{
    // Real pauses: 200 ms after opening, 100 ms before the write, 1000 ms to settle and
    // 200 ms after reopening. Only a lower bound is checked.
    FakeUdpServer server;
    ASSERT_TRUE(server.Bind(kServerAddress));
    server.responder = [](const QByteArray& request) -> QList<QByteArray> {
        const QByteArray reply = CommandOf(request) == 0xF8 ? SetupReply(0x4C) : Bytes("00 00 00 FB");
        return QList<QByteArray>{reply};
    };
    RecordingLogPane pane;
    SystemTickSource ticks;
    DeviceServerSpeedControl control(&pane, server.Port(), ticks);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(control.ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 1);
    // The four pauses sum to 1500 ms. Only a lower bound is checked, because scheduling can only
    // lengthen them.
    EXPECT_GE(clock.elapsed(), 200 + 100 + 1000 + 200);
}

}  // namespace
}  // namespace kx4::test
