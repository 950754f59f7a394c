/*
 * Unit tests for TXPortUDP, the UDP endpoint behind the speed exchange. The tests cover decoding
 * of device-information datagrams into ID, firmware and MAC lines, storage of a received datagram
 * into a 1024-byte reply buffer, opening and closing on demand, and reply waits. The tests also
 * check that sending clears the last reply and that datagrams queued before a request are not
 * taken as its answer.
 */
#include "FakeUdpServer.h"
#include "TXPortUDP.h"
#include "TestSupport.h"
#include "TickSource.h"
#include "Timing.h"

#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

// Builds a device-information datagram of the given length. It has the 0xF7 command byte, ID "X5"
// at bytes 8 and 9, firmware 2.5 and a MAC address at bytes 24 to 29, so 30 bytes hold every
// field.
QByteArray DeviceInfo(int length)
{
    QByteArray info(length, '\0');
    info[3] = static_cast<char>(0xF7);
    info[6] = static_cast<char>(0x5A);  // minor digit 5 in the high nibble
    info[7] = static_cast<char>(2);     // major digit as a number
    info[8] = 'X';
    info[9] = '5';
    const QByteArray mac = Bytes("00 11 22 AA BB CC");
    // A length shorter than 30 cuts the MAC short instead of writing past the array.
    for (int i = 0; i < mac.size() && 24 + i < length; ++i) {
        info[24 + i] = mac[i];
    }
    return info;
}

class TXPortUDPTest : public ::testing::Test {
protected:
    quint16 FreePort()
    {
        QUdpSocket probe;
        EXPECT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        return probe.localPort();
    }

    RecordingLogPane pane;
    SystemTickSource ticks;
};

TEST_F(TXPortUDPTest, DeviceInformationNeedsThirtyBytesAndTheF7Command)
{
    struct Case {
        const char* name;
        QByteArray datagram;
        int result;
    };
    QByteArray notInfo = DeviceInfo(30);
    notInfo[3] = static_cast<char>(0xF8);
    // The cases for 29 bytes and 3 bytes show that decoding needs all 30 bytes. The 0xF8 case
    // shows that the command byte decides, whatever the length.
    const Case cases[] = {
        {"30 bytes", DeviceInfo(30), 1},        {"longer", DeviceInfo(124), 1}, {"29 bytes", DeviceInfo(29), 0},
        {"3 bytes", DeviceInfo(30).left(3), 0}, {"other command", notInfo, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        TXPortUDP udp(&pane, 0, ticks);
        EXPECT_EQ(udp.DecodeDeviceInfo(static_cast<int>(c.datagram.size()),
                                       reinterpret_cast<const std::uint8_t*>(c.datagram.constData())),
                  c.result);
        if (c.result == 1) {
            EXPECT_EQ(pane.lines, QStringList({QStringLiteral("ID : X5"), QStringLiteral("Firmware : 2.5"),
                                               QStringLiteral("MAC Address : 00-11-22-AA-BB-CC")}));
        } else {
            EXPECT_TRUE(pane.lines.isEmpty());
        }
    }
}

TEST_F(TXPortUDPTest, ReceivedDatagramIsStoredFromByteZeroAndDecoded)
{
    TXPortUDP udp(&pane, 0, ticks);
    udp.IdUDPServer1UDPRead(DeviceInfo(30));
    EXPECT_EQ(udp.ReplyLength, 30);
    EXPECT_EQ(udp.ReplyBuffer[3], 0xF7);
    EXPECT_EQ(udp.ReplyBuffer[29], 0xCC);
    EXPECT_EQ(pane.lines.size(), 3);

    pane.lines.clear();
    // A 29-byte datagram is stored with its length but not decoded, so no lines appear.
    udp.IdUDPServer1UDPRead(DeviceInfo(29));
    EXPECT_EQ(udp.ReplyLength, 29);
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(TXPortUDPTest, ADatagramLongerThanTheBufferKeepsItsFirst1024Bytes)
{
    QByteArray big(1500, '\0');
    // The period of 251 does not divide 1024, so a copy taken from any offset other than 0 would
    // fail the comparison.
    for (int i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i % 251);
    }
    TXPortUDP udp(&pane, 0, ticks);
    udp.IdUDPServer1UDPRead(big);
    EXPECT_EQ(udp.ReplyLength, 1024);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(udp.ReplyBuffer.data()), 1024), big.left(1024));
}

TEST_F(TXPortUDPTest, EndpointOpensOnDemandAndCloses)
{
    ScopedTiming timing(FastTiming());
    TXPortUDP udp(&pane, FreePort(), ticks);
    EXPECT_FALSE(udp.IsOpen());
    EXPECT_EQ(udp.EnsureConnected(), 1);
    EXPECT_TRUE(udp.IsOpen());
    // A second EnsureConnected on an open endpoint also returns 1.
    EXPECT_EQ(udp.EnsureConnected(), 1);
    EXPECT_EQ(udp.Disconnect(), 1);
    EXPECT_FALSE(udp.IsOpen());
    EXPECT_EQ(udp.Disconnect(), 1) << "closing a closed endpoint is fine";
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(TXPortUDPTest, WaitReplyTimesOutOnItsOwnStopwatch)
{
    ScopedTiming timing(FastTiming());
    TXPortUDP udp(&pane, FreePort(), ticks);
    udp.SendCommand(QStringLiteral("127.0.0.2"), 0xF8);
    EXPECT_EQ(udp.ReplyLength, 0);
    // The send left ReplyLength at 0 and nothing answers, so the wait ends on its own stopwatch
    // and writes the time-out line.
    EXPECT_EQ(udp.WaitReply(4), 0);
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("レスポンス待ち　タイムオーバー")}));
}

TEST_F(TXPortUDPTest, ADatagramQueuedBeforeTheRequestIsNotItsAnswer)
{
    ScopedTiming timing(FastTiming());
    FakeUdpServer server;  // the device server, silent
    ASSERT_TRUE(server.Bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    TXPortUDP udp(&pane, server.Port(), ticks);
    ASSERT_EQ(udp.EnsureConnected(), 1);
    // A setup record from the device server's own address and port reaches the
    // endpoint and waits in its queue; only then is the query sent.
    FakeUdpServer forger;
    // The forger shares the device server's address and port, so its datagram looks like a genuine
    // reply. It is sent to the endpoint before any request exists.
    ASSERT_TRUE(forger.Bind(QHostAddress(QStringLiteral("127.0.0.2")), server.Port()));
    forger.SendTo(SetupReply(0x4C), QHostAddress::LocalHost, server.Port());
    // The sleep lets the kernel queue the datagram while no Qt events run, so the endpoint has not
    // read it before SendCommand.
    QThread::msleep(50);  // delivered by the kernel; no event is processed meanwhile

    udp.SendCommand(server.Address(), 0xF8);
    // The queued record is not taken as the answer, and the silent server leaves the wait to time
    // out.
    EXPECT_EQ(udp.WaitReply(124), 0);
    EXPECT_EQ(udp.ReplyLength, 0);
}

TEST_F(TXPortUDPTest, SendingForgetsTheLastReply)
{
    ScopedTiming timing(FastTiming());
    TXPortUDP udp(&pane, FreePort(), ticks);
    udp.IdUDPServer1UDPRead(QByteArray(124, '\0'));
    ASSERT_EQ(udp.ReplyLength, 124);
    // Sending a write command resets ReplyLength from 124 to 0, so a wait cannot see the previous
    // reply.
    udp.SendCommandData(QStringLiteral("127.0.0.2"), 0xFD, QByteArray(120, '\0'));
    EXPECT_EQ(udp.ReplyLength, 0);
}

}  // namespace
}  // namespace kx4::test
