// Device server: UDP setup record query/write/ack, the speed taking effect on the next TCP link,
// one client at a time, malformed datagrams ignored, and the UDP fault knobs.
#include "SimTestSupport.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QThread>

using namespace kx4simtest;
using namespace std::chrono_literals;

namespace {

class DeviceServerTest : public ::testing::Test {
protected:
    // Replaces any running device, so a loop can start a fresh one per case with its counters at
    // zero.
    void startDevice(DeviceConfig config)
    {
        device = std::make_unique<SimulatedDevice>(std::move(config));
        ASSERT_TRUE(device->start());
    }
    std::unique_ptr<SimulatedDevice> device;
};

TEST_F(DeviceServerTest, SetupQueryAnswersRecordWithSpeedCodeOfPowerOnSpeed)
{
    struct Case {
        int baud;
        quint8 byte17;
    };
    // Byte 17 of the 120-byte record holds the power-on speed. Its low nibble is the speed code
    // and its high nibble 4, so 0x48 stands for 115200.
    for (Case c : {Case{9600, 0x42}, Case{19200, 0x41}, Case{38400, 0x40}, Case{57600, 0x49}, Case{115200, 0x48}}) {
        DeviceConfig config = testConfig();
        config.serverBaud = c.baud;
        startDevice(config);
        // The query is the bare header 00 00 00 F8; the reply is header 00 00 00 F9 plus the
        // record, 124 bytes in all.
        const QList<UdpReply> replies = udpExchange(*device, hex("00 00 00 F8"));
        ASSERT_EQ(replies.size(), 1) << c.baud;
        const QByteArray &reply = replies[0].data;
        ASSERT_EQ(reply.size(), 124);
        EXPECT_EQ(dump(reply.left(4)), QStringLiteral("00 00 00 F9"));
        // Record byte 17 sits at reply byte 21, behind the 4-byte header.
        EXPECT_EQ(static_cast<quint8>(reply[4 + 17]), c.byte17) << c.baud;
        EXPECT_EQ(replies[0].from, QHostAddress(QStringLiteral("127.0.0.2")));
        // Each case starts a fresh device, so exactly one query is counted.
        EXPECT_EQ(device->snapshot().counters.udpQueries, 1);
    }
}

TEST_F(DeviceServerTest, SetupWriteIsAcknowledgedAndSpeedAppliesOnTheNextConnection)
{
    DeviceConfig config = testConfig();
    config.serverBaud = 9600;
    startDevice(config);

    // A TCP link opened at 9600 before the write, which shows that the write leaves the open link
    // alone.
    RawClient first;
    ASSERT_TRUE(first.connectTo(*device));
    // mid(4) strips the F9 header, leaving the 120 bytes a write carries.
    const QByteArray record = udpExchange(*device, hex("00 00 00 F8"))[0].data.mid(4);
    QByteArray changed = record;
    changed[17] = static_cast<char>(0x48);  // 115200
    // A write is header 00 00 00 FD plus the full record, and it is acknowledged with the bare
    // header 00 00 00 FB.
    const QList<UdpReply> ack = udpExchange(*device, hex("00 00 00 FD") + changed);
    ASSERT_EQ(ack.size(), 1);
    EXPECT_EQ(dump(ack[0].data), QStringLiteral("00 00 00 FB"));

    kx4sim::Snapshot s = device->snapshot();
    // configuredServerBaud is what the record now asks for; serverBaud is what the running link
    // uses.
    EXPECT_EQ(s.configuredServerBaud, 115200);
    EXPECT_EQ(s.serverBaud, 9600) << "the open link keeps its speed";
    // The open link still runs at 9600: a request at the R/W's 115200 cannot get through.
    first.send(hex("02 00 4F 02 90 00 03 E6 0D"));
    EXPECT_TRUE(first.readFor(200).isEmpty());
    first.close();

    RawClient second;
    ASSERT_TRUE(second.connectTo(*device));
    // The new speed does not take effect at the instant of the connect, so the test polls for up
    // to 2 s in 5 ms steps.
    QElapsedTimer t;
    t.start();
    while (device->snapshot().serverBaud != 115200 && t.elapsed() < 2000)
        QThread::msleep(5);
    EXPECT_EQ(device->snapshot().serverBaud, 115200);
    const QByteArray reply = second.exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17);
    // Seventeen bytes at 115200 carry the ROM version text from byte 5.
    EXPECT_EQ(reply.mid(5, 9), QByteArray("N468-1.00"));
    // The record written is the one handed out from now on, high nibble and all.
    EXPECT_EQ(udpExchange(*device, hex("00 00 00 F8"))[0].data.mid(4), changed);
}

TEST_F(DeviceServerTest, MalformedDatagramsAreIgnored)
{
    startDevice(testConfig());
    const QByteArray record = udpExchange(*device, hex("00 00 00 F8"))[0].data.mid(4);
    QByteArray badCode = record;
    badCode[17] = static_cast<char>(0x4C);  // no speed has code C
    // Each datagram must be dropped with no reply within 150 ms and no write counted; the last one
    // is an acknowledgement header sent to the server.
    const QList<QByteArray> malformed = {
        hex("00 00 00 F8 00"),                  // query with a tail
        hex("00 00 00"),                        // short
        hex("01 00 00 F8"),                     // wrong header
        hex("00 00 00 FD") + record.left(119),  // record one byte short
        hex("00 00 00 FD") + badCode,           // unknown speed code
        hex("00 00 00 FB"),
    };
    for (const QByteArray &datagram : malformed)
        EXPECT_TRUE(udpExchange(*device, datagram, 150).isEmpty()) << dump(datagram).toStdString();
    EXPECT_EQ(device->snapshot().counters.udpWrites, 0);
    // The configured speed stays at the 115200 it starts with.
    EXPECT_EQ(device->snapshot().configuredServerBaud, 115200);
}

TEST_F(DeviceServerTest, OnlyOneTcpClientAtATime)
{
    startDevice(testConfig());
    RawClient first;
    ASSERT_TRUE(first.connectTo(*device));
    RawClient second;
    // The second connect may be refused outright, or accepted and then closed; both cases count as
    // one refusal below.
    if (second.connectTo(*device)) {
        EXPECT_TRUE(second.waitDisconnected(2000)) << "a second client must be closed";
    }
    EXPECT_TRUE(first.isConnected());
    // The first client still gets a full reply; the model name comes padded with spaces to nine
    // characters.
    EXPECT_EQ(dump(first.exchange(hex("02 00 4F 01 93 03 E8 0D"), 17).mid(5, 9)), dump("N468     "));
    const kx4sim::Snapshot s = device->snapshot();
    EXPECT_EQ(s.counters.tcpConnects, 1);
    EXPECT_EQ(s.counters.tcpRefused, 1);
}

TEST_F(DeviceServerTest, TheTcpChannelRestartsAfterTheChosenSetupWrite)
{
    startDevice(testConfig());
    device->faults().update([](kx4sim::FaultSettings &f) {
        // Only the second setup write restarts the channel, and connects are refused for 3000 ms
        // after it.
        f.refuseConnectAfterWrite = 2;
        // Long enough that a slow, shared machine still connects inside the window.
        f.refuseConnectFor = std::chrono::milliseconds(3000);
    });
    const QByteArray record = udpExchange(*device, hex("00 00 00 F8"))[0].data.mid(4);
    ASSERT_FALSE(udpExchange(*device, hex("00 00 00 FD") + record).isEmpty());
    RawClient afterFirst;
    ASSERT_TRUE(afterFirst.connectTo(*device)) << "only the second write restarts the channel";
    afterFirst.close();
    ASSERT_FALSE(udpExchange(*device, hex("00 00 00 FD") + record).isEmpty());

    // A plain socket is used so the refusal can be read from error().
    QTcpSocket refused;
    refused.connectToHost(device->config().address, device->tcpPort());
    EXPECT_FALSE(refused.waitForConnected(2000));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);

    // Listening again once the channel has restarted, on the same port.
    QElapsedTimer t;
    t.start();
    bool connected = false;
    // Tries a fresh client every 50 ms, for up to 20 s, until the channel listens again on the
    // same port.
    while (!connected && t.elapsed() < 20000) {
        RawClient again;
        connected = again.connectTo(*device);
        if (!connected)
            QThread::msleep(50);
    }
    EXPECT_TRUE(connected);
    // Both writes are counted, including the one that restarted the channel.
    EXPECT_EQ(device->snapshot().counters.udpWrites, 2);
}

TEST_F(DeviceServerTest, DeviceInformationDatagramFollowsTheAckWhenEnabled)
{
    DeviceConfig config = testConfig();
    config.udpDeviceInfo = true;
    startDevice(config);
    const QByteArray record = udpExchange(*device, hex("00 00 00 F8"))[0].data.mid(4);
    // Waits up to 1000 ms for two datagrams: the acknowledgement, then the device information.
    const QList<UdpReply> replies = udpExchange(*device, hex("00 00 00 FD") + record, 1000, 2);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(dump(replies[0].data), QStringLiteral("00 00 00 FB"));
    const QByteArray info = replies[1].data;
    ASSERT_GE(info.size(), 30);
    // In the device information, byte 3 is 0xF7, bytes 8 and 9 hold the device id, and bytes 24 to
    // 29 the MAC.
    EXPECT_EQ(static_cast<quint8>(info[3]), 0xF7);
    EXPECT_EQ(info.mid(8, 2), QByteArray("X5"));
    EXPECT_EQ(dump(info.mid(24, 6)), QStringLiteral("00 20 4A 00 00 02")) << "default MAC from 127.0.0.2";
}

TEST_F(DeviceServerTest, DeviceInformationQueryIsAnsweredWithTheConfiguredIdentity)
{
    struct Case {
        const char *name;
        QByteArray id;
        int major, minor;
        QByteArray mac;
        const char *expected;  // the whole 30-byte F7 datagram
    };
    // The 30 bytes are: header 00 00 00 F7, two zero bytes, minor<<4 then major (6.5 gives 50 06,
    // 0.9 gives 90 00), two id bytes, fourteen zeros and six MAC bytes. An empty mac gives 00 20
    // 4A 00 00 followed by the last byte of the server's address.
    const Case cases[] = {
        {"defaults",
         "X5",
         6,
         5,
         {},
         "00 00 00 F7 00 00 50 06 58 35 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 4A 00 00 02"},
        {"set by options", "AB", 9, 0, hex("02 11 22 AA BB CC"),
         "00 00 00 F7 00 00 00 09 41 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 11 22 AA BB CC"},
        {"highest digits", "Z9", 0, 9, hex("FF FF FF FF FF FE"),
         "00 00 00 F7 00 00 90 00 5A 39 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF FF FE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConfig config = testConfig();
        config.deviceId = c.id;
        config.firmwareMajor = c.major;
        config.firmwareMinor = c.minor;
        config.mac = c.mac;
        SimulatedDevice server(config);
        ASSERT_TRUE(server.start());
        const QList<UdpReply> replies = udpExchange(server, hex("00 00 00 F6"));
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(dump(replies[0].data), QLatin1String(c.expected));
        EXPECT_EQ(replies[0].from, config.address) << "answered from its own address";
        const kx4sim::Snapshot s = server.snapshot();
        EXPECT_EQ(s.counters.udpInfoQueries, 1);
        // An F6 query counts only as an information query, and the setup counters stay at zero.
        EXPECT_EQ(s.counters.udpQueries, 0);
        EXPECT_EQ(s.counters.udpWrites, 0) << "the query changes nothing";
    }
}

TEST_F(DeviceServerTest, OnlyTheExactDeviceInformationQueryIsAnswered)
{
    startDevice(testConfig());
    // Not answered within 200 ms: a query with a tail, a short one, one with a wrong first byte,
    // and the F7 and F5 codes.
    for (const char *datagram : {"00 00 00 F6 00", "00 00 F6", "01 00 00 F6", "00 00 00 F7", "00 00 00 F5"}) {
        SCOPED_TRACE(datagram);
        EXPECT_TRUE(udpExchange(*device, hex(datagram), 200).isEmpty());
    }
    EXPECT_EQ(device->snapshot().counters.udpInfoQueries, 0);
}

TEST_F(DeviceServerTest, DeviceInformationQueryOnTheLoopbackBroadcastReachesEveryServer)
{
    // Two device servers on one configuration port: a query to 127.255.255.255 reaches both, and each
    // answers from its own unicast address and port. Only the query is taken from a broadcast.
    DeviceConfig firstConfig = testConfig();
    startDevice(firstConfig);
    DeviceConfig secondConfig = testConfig();
    secondConfig.address = QHostAddress(QStringLiteral("127.0.0.3"));
    // Both servers share the first one's UDP port, on different loopback addresses.
    secondConfig.udpPort = device->udpPort();
    SimulatedDevice second(secondConfig);
    ASSERT_TRUE(second.start());

    QUdpSocket tool;
    ASSERT_TRUE(tool.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QHostAddress broadcast(QStringLiteral("127.255.255.255"));
    ASSERT_EQ(tool.writeDatagram(hex("00 00 00 F6"), broadcast, device->udpPort()), 4) << tool.errorString();
    // Keyed by sender address, so a repeated answer collapses and keys() comes back sorted for the
    // comparison below.
    QMap<QString, QByteArray> answers;
    QElapsedTimer t;
    t.start();
    // Stops once both addresses have answered, or after 5 s.
    while (answers.size() < 2 && t.elapsed() < 5000) {
        if (tool.hasPendingDatagrams() || tool.waitForReadyRead(100)) {
            const QNetworkDatagram d = tool.receiveDatagram();
            EXPECT_EQ(d.senderPort(), device->udpPort());
            answers.insert(d.senderAddress().toString(), d.data());
        }
    }
    ASSERT_EQ(answers.keys(), QStringList({QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}));
    // The second server's default MAC ends in 03, its own last address byte.
    EXPECT_EQ(dump(answers.value(QStringLiteral("127.0.0.3")).mid(24, 6)), QStringLiteral("00 20 4A 00 00 03"));

    tool.writeDatagram(hex("00 00 00 F8"), broadcast, device->udpPort());
    EXPECT_FALSE(tool.waitForReadyRead(300)) << "a broadcast setup query goes unanswered";
    EXPECT_EQ(device->snapshot().counters.udpQueries, 0);
    EXPECT_EQ(device->snapshot().counters.udpInfoQueries, 1);
    EXPECT_EQ(second.snapshot().counters.udpInfoQueries, 1);
}

TEST_F(DeviceServerTest, UdpFaultsSilentLateAndFromAnotherAddress)
{
    startDevice(testConfig());
    device->faults().update([](kx4sim::FaultSettings &f) { f.udpSilent = true; });
    EXPECT_TRUE(udpExchange(*device, hex("00 00 00 F8"), 300).isEmpty());

    device->faults().update([](kx4sim::FaultSettings &f) {
        f.udpSilent = false;
        f.udpReplyDelay = 400ms;
    });
    // A 150 ms window closes before the 400 ms delay, so nothing arrives in it.
    EXPECT_TRUE(udpExchange(*device, hex("00 00 00 F8"), 150).isEmpty()) << "not before its delay";
    QElapsedTimer t;
    t.start();
    const QList<UdpReply> late = udpExchange(*device, hex("00 00 00 F8"), 5000);
    ASSERT_EQ(late.size(), 1);
    // Checked against 350 ms, 50 ms under the configured delay.
    EXPECT_GE(t.elapsed(), 350);

    device->faults().update([](kx4sim::FaultSettings &f) {
        f.udpReplyDelay = 0ms;
        f.udpReplyFrom = QHostAddress(QStringLiteral("127.0.0.3"));
    });
    const QList<UdpReply> other = udpExchange(*device, hex("00 00 00 F8"));
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other[0].from, QHostAddress(QStringLiteral("127.0.0.3")));
    EXPECT_EQ(other[0].data.size(), 124);
}

TEST_F(DeviceServerTest, ToolBoundToAllAddressesOnTheSamePortGetsTheReply)
{
    // As in the field: the tool binds 0.0.0.0 on the device server's UDP port and sends from there.
    startDevice(testConfig());
    QUdpSocket tool;
    // ShareAddress and ReuseAddressHint let the tool bind the port the server already uses.
    ASSERT_TRUE(
        tool.bind(QHostAddress::AnyIPv4, device->udpPort(), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    tool.writeDatagram(hex("00 00 00 F8"), device->config().address, device->udpPort());
    ASSERT_TRUE(tool.waitForReadyRead(2000));
    const QNetworkDatagram reply = tool.receiveDatagram();
    EXPECT_EQ(reply.data().size(), 124);
    EXPECT_EQ(reply.senderAddress(), device->config().address);
    EXPECT_EQ(reply.senderPort(), device->udpPort());
    EXPECT_EQ(device->snapshot().counters.udpQueries, 1) << "the device server, not the tool, got the query";
}

TEST_F(DeviceServerTest, RepliesGoBackToThePortEachRequestCameFrom)
{
    // Several tools on one host, each on a free port of its own: every answer (query reply,
    // write acknowledgement, device information) goes to the port its request came from.
    DeviceConfig config = testConfig();
    config.udpDeviceInfo = true;
    startDevice(config);
    QUdpSocket first;
    QUdpSocket second;
    // Port 0 gives each tool a free port of its own, which the check below shows differs from the
    // server's.
    ASSERT_TRUE(first.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    ASSERT_TRUE(second.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    ASSERT_NE(first.localPort(), device->udpPort());

    // Drains every pending datagram until count have arrived or windowMs has passed, and checks
    // each came from the server's address and port.
    const auto collect = [this](QUdpSocket &socket, int count, int windowMs = 3000) {
        QList<QNetworkDatagram> got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < windowMs) {
            if (socket.hasPendingDatagrams() || socket.waitForReadyRead(50)) {
                while (socket.hasPendingDatagrams())
                    got.append(socket.receiveDatagram());
            }
        }
        for (const QNetworkDatagram &d : got) {
            EXPECT_EQ(d.senderAddress(), device->config().address);
            EXPECT_EQ(d.senderPort(), device->udpPort());
        }
        return got;
    };

    first.writeDatagram(hex("00 00 00 F8"), device->config().address, device->udpPort());
    second.writeDatagram(hex("00 00 00 F8"), device->config().address, device->udpPort());
    const QList<QNetworkDatagram> firstQuery = collect(first, 1);
    const QList<QNetworkDatagram> secondQuery = collect(second, 1);
    ASSERT_EQ(firstQuery.size(), 1);
    ASSERT_EQ(secondQuery.size(), 1);
    EXPECT_EQ(dump(firstQuery[0].data().left(4)), QStringLiteral("00 00 00 F9"));
    EXPECT_EQ(firstQuery[0].data().size(), 124);
    // Both tools get the same record.
    EXPECT_EQ(secondQuery[0].data(), firstQuery[0].data());

    second.writeDatagram(hex("00 00 00 FD") + secondQuery[0].data().mid(4), device->config().address,
                         device->udpPort());
    // The write from the second tool brings back the acknowledgement and, with udpDeviceInfo on,
    // the F7 datagram, both to that tool's port.
    const QList<QNetworkDatagram> written = collect(second, 2);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(dump(written[0].data()), QStringLiteral("00 00 00 FB"));
    EXPECT_EQ(static_cast<quint8>(written[1].data()[3]), 0xF7);
    EXPECT_TRUE(collect(first, 1, 500).isEmpty()) << "nothing strays to the other tool";
    // Two setup queries are counted; the write is counted apart from them.
    EXPECT_EQ(device->snapshot().counters.udpQueries, 2);
}

}  // namespace
