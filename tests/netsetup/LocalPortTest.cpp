// The configuration endpoint bound to a local port other than the device server's
// configuration port (--udp-local-port): requests still go to the configuration
// port, and only the asked device server's configuration port may answer.
#include "DeviceServerSpeedControl.h"
#include "FakeUdpServer.h"
#include "TXPortUDP.h"
#include "TestSupport.h"
#include "TickSource.h"
#include "Timing.h"

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

const QHostAddress kServerAddress(QStringLiteral("127.0.0.2"));
const QString kTimeOutLine = QStringLiteral("レスポンス待ち　タイムオーバー");

// The probe closes on return, so the port is only free until someone else binds it.
quint16 FreeLocalPort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    return probe.localPort();
}

class LocalPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Bind(kServerAddress));
        // A request with byte 3 = 0xF8 gets a setup reply with speed byte 0x4C, and anything else
        // gets a 4-byte reply, so a ConfigureSerialSpeed exchange sends two datagrams.
        server.responder = [](const QByteArray& request) -> QList<QByteArray> {
            if (request.size() >= 4 && static_cast<std::uint8_t>(request[3]) == 0xF8) {
                return {SetupReply(0x4C)};
            }
            return {Bytes("00 00 00 FB")};
        };
    }

    ScopedTiming timing{FastTiming()};
    RecordingLogPane pane;
    SystemTickSource ticks;
    FakeUdpServer server;
};

TEST_F(LocalPortTest, RequestsLeaveFromTheLocalPortAndTheReplyThereCounts)
{
    struct Case {
        const char* name;
        bool sameAsServer;
        quint16 localPort;
    };
    const Case cases[] = {
        // The fake device server on this host holds it: a free port serves instead.
        {"the configuration port itself", true, 0},
        {"another fixed port", false, FreeLocalPort()},
        {"0: a free port", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.received.clear();
        pane.lines.clear();
        // In the first case the local port is the server's own, which FakeUdpServer holds shared.
        const quint16 local = c.sameAsServer ? server.Port() : c.localPort;
        DeviceServerSpeedControl control(&pane, server.Port(), local, ticks);

        // Returns 1 after the query is answered and the record is written back.
        EXPECT_EQ(control.ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 1);
        ASSERT_EQ(server.received.size(), 2) << "query answered, record written back";
        EXPECT_EQ(Hex(server.received[0].data), QStringLiteral("00 00 00 F8"));
        EXPECT_EQ(static_cast<std::uint8_t>(server.received[1].data[3]), 0xFD);
        // The first request's sender port shows which local port was used: if the port is taken,
        // another nonzero port; if a fixed port is given, exactly that port; if 0, any port other
        // than the server's.
        const quint16 sentFrom = server.received[0].senderPort;
        if (c.sameAsServer) {
            EXPECT_NE(sentFrom, 0);
            EXPECT_NE(sentFrom, server.Port());
        } else if (local != 0) {
            EXPECT_EQ(sentFrom, local);
        } else {
            EXPECT_NE(sentFrom, 0);
            EXPECT_NE(sentFrom, server.Port());
        }
        EXPECT_TRUE(pane.lines.isEmpty()) << pane.lines.join('\n').toStdString();
    }
}

TEST_F(LocalPortTest, OnAFreePortOnlyTheAskedServersConfigurationPortMayAnswer)
{
    FakeUdpServer otherAddress;
    ASSERT_TRUE(otherAddress.Bind(QHostAddress(QStringLiteral("127.0.0.3")), server.Port()));
    FakeUdpServer otherPort;
    ASSERT_TRUE(otherPort.Bind(kServerAddress));
    server.responder = [&](const QByteArray&) -> QList<QByteArray> {
        const FakeUdpServer::Datagram& from = server.received.last();
        otherAddress.SendTo(SetupReply(0x4C), from.sender, from.senderPort);
        otherPort.SendTo(SetupReply(0x4C), from.sender, from.senderPort);
        return {};
    };
    DeviceServerSpeedControl control(&pane, server.Port(), 0, ticks);

    EXPECT_EQ(control.ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 0);
    EXPECT_EQ(server.received.size(), 1) << "nothing written after a reply from the wrong sender";
    EXPECT_EQ(pane.lines, QStringList({kTimeOutLine}));
}

TEST_F(LocalPortTest, AFreePortIsHeldUnshared)
{
    // A shared bind of the same port by anyone else would split the replies.
    TXPortUDP udp(&pane, server.Port(), 0, ticks);
    udp.SendCommand(server.Address(), 0xF8);
    ASSERT_TRUE(WaitUntil([&] { return !server.received.isEmpty(); }));
    // The endpoint's free local port is learned from the server's view of the request.
    const quint16 local = server.received.first().senderPort;

    QUdpSocket intruder;
    EXPECT_FALSE(
        intruder.bind(QHostAddress::AnyIPv4, local, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    // The reply still reaches the endpoint after the refused bind.
    EXPECT_EQ(udp.WaitReply(124), 1);
}

TEST_F(LocalPortTest, TheConfigurationPortIsNeverShared)
{
    // Of two sockets on one port the kernel hands each datagram to one of them: a
    // second tool on this PC must not be able to take our replies.
    const quint16 port = FreeLocalPort();
    TXPortUDP udp(&pane, port, ticks);
    ASSERT_EQ(udp.Connect(), 1);
    // TookFreePort false: the endpoint holds the requested port itself.
    EXPECT_FALSE(udp.TookFreePort());
    const QAbstractSocket::BindMode modes[] = {QAbstractSocket::DontShareAddress,
                                               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint};
    for (const QAbstractSocket::BindMode mode : modes) {
        QUdpSocket secondTool;
        // Neither an exclusive nor a shared bind gets the port, on any address or on loopback
        // alone.
        EXPECT_FALSE(secondTool.bind(QHostAddress::AnyIPv4, port, mode));
        QUdpSocket onLoopback;
        EXPECT_FALSE(onLoopback.bind(QHostAddress(QStringLiteral("127.0.0.1")), port, mode));
    }
}

TEST_F(LocalPortTest, AHeldConfigurationPortGivesWayToAFreePortWithOneDebugLine)
{
    // A second tool finds the port taken by the first (whichever way it holds it):
    // it asks from a free port of its own, and the device server answers there.
    struct Case {
        const char* name;
        QAbstractSocket::BindMode holderMode;
    };
    const Case cases[] = {
        {"held exclusively", QAbstractSocket::BindMode(QAbstractSocket::DontShareAddress)},
        {"held shared", QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QUdpSocket firstTool;
        ASSERT_TRUE(firstTool.bind(QHostAddress::AnyIPv4, 0, c.holderMode));
        const quint16 held = firstTool.localPort();
        server.received.clear();
        QStringList debugLines;
        // One control runs two exchanges, so the port-taken debug line must appear once for the
        // control, not once per exchange.
        DeviceServerSpeedControl control(&pane, server.Port(), held, ticks, nullptr,
                                         [&](const QString& line) { debugLines.append(line); });

        EXPECT_EQ(control.ConfigureSerialSpeed(SpeedIndex::Bps115200, server.Address()), 1);
        EXPECT_EQ(control.ConfigureSerialSpeed(SpeedIndex::Bps19200, server.Address()), 1);
        ASSERT_EQ(server.received.size(), 4) << "both exchanges answered and written back";
        for (const FakeUdpServer::Datagram& request : server.received) {
            // No request left from the held port, so no reply can reach the first tool.
            EXPECT_NE(request.senderPort, held);
        }
        EXPECT_FALSE(firstTool.hasPendingDatagrams()) << "the first tool gets none of our replies";
        EXPECT_EQ(
            debugLines.filter(QStringLiteral("UDPポート")),
            QStringList{QStringLiteral("UDPポート%1は他のプログラムが使用中のため、空いているポートから通信します。")
                            .arg(held)})
            << "one line a session";
        EXPECT_TRUE(pane.lines.isEmpty()) << pane.lines.join('\n').toStdString();
    }
}

}  // namespace
}  // namespace kx4::test
