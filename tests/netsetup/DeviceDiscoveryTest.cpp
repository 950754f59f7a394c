// The discovery engine against scripted device servers on loopback: which datagrams
// become entries, duplicates, the list's bound, cancel, and the queries on the wire.
#include "CancelToken.h"
#include "DeviceDiscovery.h"
#include "FakeUdpServer.h"
#include "TestSupport.h"
#include "TickSource.h"
#include "Timing.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace kx4::test {
namespace {

// A device-information datagram: ID, firmware major.minor and the last MAC byte given.
QByteArray Info(const char* id, int major, int minor, std::uint8_t macTail, int length = 30)
{
    // A zero-filled datagram of length bytes. With length 29 it stops one byte short of the MAC's
    // last byte, which is the short case below.
    QByteArray info(length, '\0');
    // Answers carry 0xF7 in byte 3, where the query the servers receive carries 0xF6.
    info[3] = static_cast<char>(0xF7);
    // minor sits in the high nibble, so it must be below 16; minor 9 gives byte 0x90.
    info[6] = static_cast<char>(minor << 4);
    info[7] = static_cast<char>(major);
    info[8] = id[0];
    info[9] = id[1];
    const QByteArray mac = Bytes("00 20 4A 00 00 00");
    // The MAC fills bytes 24 to 29 and is cut where the datagram ends.
    for (int i = 0; i < 6 && 24 + i < length; ++i) {
        info[24 + i] = mac[i];
    }
    if (length >= 30) {
        info[29] = static_cast<char>(macTail);
    }
    return info;
}

quint32 Ip(const char* text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}

DiscoveryScope Range(const char* text)
{
    // A parse error fails the test, but the scope is still returned.
    const RangeParse parsed = ParseAddressRange(QString::fromLatin1(text));
    EXPECT_EQ(parsed.error, RangeError::None) << text;
    return parsed.scope;
}

class DeviceDiscoveryTest : public ::testing::Test {
protected:
    DeviceDiscoveryTest()
    {
        // Short timings with one millisecond between queries, installed for the whole test through
        // a ScopedTiming.
        TimingTable table = FastTiming();
        table.discoveryPace = Millis{1};
        timing = std::make_unique<ScopedTiming>(table);
    }

    // A device server on `address` at the test's configuration port (the first one picks it).
    FakeUdpServer& AddServer(const char* address)
    {
        // Servers are held by unique_ptr, so references already returned stay valid as the vector
        // grows.
        servers.push_back(std::make_unique<FakeUdpServer>());
        FakeUdpServer& server = *servers.back();
        EXPECT_TRUE(server.Bind(QHostAddress(QString::fromLatin1(address)), configPort));
        configPort = server.Port();
        return server;
    }

    DiscoveryResult Discover(std::vector<DiscoveryScope> scopes, Millis timeout = Millis{800})
    {
        DiscoveryRequest request;
        request.scopes = std::move(scopes);
        request.configurationPort = configPort;
        request.timeout = timeout;
        // A new engine for each run; its debug lines collect in debugLines, while operator output
        // goes to pane.
        DeviceDiscovery discovery(&pane, ticks, &cancel, [this](const QString& line) { debugLines.append(line); });
        return discovery.Run(request);
    }

    std::unique_ptr<ScopedTiming> timing;
    RecordingLogPane pane;
    SystemTickSource ticks;
    CancelToken cancel;
    QStringList debugLines;
    std::vector<std::unique_ptr<FakeUdpServer>> servers;
    // Zero until the first AddServer; the port bound there is then used by every later server and
    // by each request.
    quint16 configPort = 0;
};

TEST_F(DeviceDiscoveryTest, EachAddressOfTheRangeGetsOneQueryAndTheAnswersAreListedByAddress)
{
    // Servers at 9, 3 and 6 answer with a firmware minor and a MAC tail equal to their last
    // address byte. Each entry can then be matched to its sender, and the list's order checked
    // against address order.
    for (const char* address : {"127.0.0.9", "127.0.0.3", "127.0.0.6"}) {
        FakeUdpServer& server = AddServer(address);
        const auto tail = static_cast<std::uint8_t>(QHostAddress(QString::fromLatin1(address)).toIPv4Address());
        server.responder = [tail](const QByteArray&) -> QList<QByteArray> { return {Info("X5", 6, tail, tail)}; };
    }

    // Addresses in the range with no server stay silent, and the run still ends as Finished.
    const DiscoveryResult result = Discover({Range("127.0.0.1-10")});

    EXPECT_EQ(result.end, DiscoveryEnd::Finished);
    ASSERT_EQ(result.servers.size(), 3U);
    const char* expected[] = {"127.0.0.3", "127.0.0.6", "127.0.0.9"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i]);
        const DiscoveredServer& found = result.servers[i];
        EXPECT_EQ(found.address, Ip(expected[i]));
        EXPECT_EQ(xport::DeviceIdText(found.info), QStringLiteral("X5"));
        EXPECT_EQ(found.info.firmwareMinor, found.address & 0xFFU);
        EXPECT_EQ(found.info.mac[5], found.address & 0xFFU);
    }
    for (const auto& server : servers) {
        ASSERT_EQ(server->received.size(), 1) << "one query per address";
        EXPECT_EQ(Hex(server->received[0].data), QStringLiteral("00 00 00 F6"));
        EXPECT_NE(server->received[0].senderPort, configPort) << "from a free port of its own";
    }
    EXPECT_EQ(result.duplicateAnswers, 0);
    EXPECT_TRUE(pane.lines.isEmpty()) << "nothing in the operator's log: " << pane.lines.join('\n').toStdString();
}

TEST_F(DeviceDiscoveryTest, JunkShortWrongCommandAndStrangersNeverBecomeEntries)
{
    FakeUdpServer& server = AddServer("127.0.0.2");
    FakeUdpServer otherPort;  // the same device, but not its configuration port
    ASSERT_TRUE(otherPort.Bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    FakeUdpServer outsider;  // a configuration port outside the range asked
    ASSERT_TRUE(outsider.Bind(QHostAddress(QStringLiteral("127.0.0.20")), configPort));
    // Byte 3 is altered to 0xF9, and in the next answer to the query's 0xF6, with everything else
    // valid.
    QByteArray wrongCommand = Info("W1", 1, 1, 1);
    wrongCommand[3] = static_cast<char>(0xF9);
    QByteArray wrongHeaderOnly = Info("W2", 1, 1, 2);
    wrongHeaderOnly[3] = static_cast<char>(0xF6);
    const QList<QByteArray> junk{
        Bytes("00"),     Bytes("00 00 00 F7"),     Info("S1", 1, 1, 3, 29), wrongCommand,
        wrongHeaderOnly, QByteArray(1024, '\x5A'), SetupReply(0x4C),
    };
    // Besides the seven junk datagrams, each query draws a valid answer from another port on the
    // same host and one from the configuration port of an address outside the range. That makes
    // junk.size() + 2 ignored datagrams.
    server.responder = [&](const QByteArray&) -> QList<QByteArray> {
        const FakeUdpServer::Datagram& from = server.received.last();
        otherPort.SendTo(Info("P1", 1, 1, 4), from.sender, from.senderPort);
        outsider.SendTo(Info("O1", 1, 1, 5), from.sender, from.senderPort);
        return junk;
    };

    const DiscoveryResult result = Discover({Range("127.0.0.2-10")});

    EXPECT_EQ(result.end, DiscoveryEnd::Finished);
    EXPECT_TRUE(result.servers.empty()) << xport::DeviceIdText(result.servers.front().info).toStdString();
    const int ignored = static_cast<int>(debugLines.filter(QStringLiteral("UDP ignored: ")).size());
    EXPECT_EQ(ignored, junk.size() + 2) << debugLines.join('\n').toStdString();
    // The 29-byte short answer is logged with its size, sender and port.
    EXPECT_TRUE(debugLines.contains(QStringLiteral("UDP ignored: 29 bytes from 127.0.0.2:%1").arg(configPort)));
    EXPECT_TRUE(pane.lines.isEmpty()) << "junk is a debug matter only";

    // The one good answer after all that junk still counts.
    server.responder = [&](const QByteArray&) -> QList<QByteArray> { return junk + QList{Info("OK", 2, 3, 9)}; };
    const DiscoveryResult again = Discover({Range("127.0.0.2-10")});
    ASSERT_EQ(again.servers.size(), 1U);
    EXPECT_EQ(xport::DeviceIdText(again.servers[0].info), QStringLiteral("OK"));
}

TEST_F(DeviceDiscoveryTest, TwoThousandAnswersFromOneAddressAreOneEntry)
{
    FakeUdpServer& server = AddServer("127.0.0.2");
    int flooded = 0;
    QTimer flood;
    // Started by the query, this sends 50 datagrams per tick until 2000 are sent; only the first
    // has ID F1.
    QObject::connect(&flood, &QTimer::timeout, [&] {
        // In bursts, so that the receive buffer keeps up and the duplicates really arrive.
        const FakeUdpServer::Datagram& from = server.received.last();
        for (int i = 0; i < 50 && flooded < 2000; ++i, ++flooded) {
            server.SendTo(Info(flooded == 0 ? "F1" : "D2", 6, 5, static_cast<std::uint8_t>(flooded)), from.sender,
                          from.senderPort);
        }
        if (flooded == 2000) {
            flood.stop();
        }
    });
    server.responder = [&](const QByteArray&) -> QList<QByteArray> {
        flood.start(1);
        return {};
    };

    const DiscoveryResult result = Discover({Range("127.0.0.2/32")}, Millis{1500});

    EXPECT_EQ(flooded, 2000);
    ASSERT_EQ(result.servers.size(), 1U);
    EXPECT_EQ(xport::DeviceIdText(result.servers[0].info), QStringLiteral("F1")) << "the first answer is kept";
    // The bounds allow part of the flood to be lost, but more than half must be counted as
    // duplicates.
    EXPECT_GT(result.duplicateAnswers, 1000) << "most of the flood arrived and was counted, not listed";
    EXPECT_LE(result.duplicateAnswers, 1999);
}

TEST_F(DeviceDiscoveryTest, AtMost1024DeviceServersAreListed)
{
    // 1100 device servers on 127.0.1.0 .. 127.0.5.75 answer a broadcast, a few at a time
    // (one short-lived socket each: no file-descriptor limit is reached).
    FakeUdpServer& asked = AddServer("127.0.0.1");
    constexpr int kAnswering = 1100;
    int answered = 0;
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&] {
        const FakeUdpServer::Datagram& from = asked.received.last();
        for (int i = 0; i < 20 && answered < kAnswering; ++i, ++answered) {
            QUdpSocket device;
            const QHostAddress address(Ip("127.0.1.0") + static_cast<quint32>(answered));
            ASSERT_TRUE(device.bind(address, configPort, QAbstractSocket::ShareAddress));
            device.writeDatagram(Info("M1", 1, 0, static_cast<std::uint8_t>(answered)), from.sender, from.senderPort);
        }
        if (answered == kAnswering) {
            answers.stop();
        }
    });
    asked.responder = [&](const QByteArray&) -> QList<QByteArray> {
        answers.start(2);
        return {};
    };

    const DiscoveryResult result = Discover({BroadcastScope(Ip("127.0.0.1"))}, Millis{2000});

    EXPECT_EQ(answered, kAnswering);
    ASSERT_EQ(result.servers.size(), kMaxDiscoveredServers);
    EXPECT_EQ(result.servers.front().address, Ip("127.0.1.0"));
    EXPECT_EQ(result.servers.back().address, Ip("127.0.1.0") + 1023);
    EXPECT_GT(result.answersOverLimit, 0);
    EXPECT_LE(result.answersOverLimit, kAnswering - 1024);
}

TEST_F(DeviceDiscoveryTest, ACancelEndsTheRunAtOnceAndKeepsWhatAnswered)
{
    FakeUdpServer& first = AddServer("127.0.0.2");
    // The first answer also schedules the cancel 50 ms later, long before the slow pace reaches
    // 127.0.3.254.
    first.responder = [&](const QByteArray&) -> QList<QByteArray> {
        QTimer::singleShot(50, [this] { cancel.Cancel(); });
        return {Info("C1", 1, 2, 3)};
    };
    FakeUdpServer& last = AddServer("127.0.3.254");
    TimingTable table = Timing();
    table.discoveryPace = Millis{4};  // the last address of a /22 is asked after about four seconds
    ScopedTiming slow(table);

    QElapsedTimer clock;
    clock.start();
    const DiscoveryResult result = Discover({Range("127.0.0.0/22")}, Millis{60000});

    // A cancelled run ends as Cancelled, keeps C1 and sends no later query.
    EXPECT_EQ(result.end, DiscoveryEnd::Cancelled);
    EXPECT_LT(clock.elapsed(), 30000) << "the minute's time-out did not run";
    EXPECT_TRUE(last.received.isEmpty()) << "no query after the cancel";
    ASSERT_EQ(result.servers.size(), 1U);
    EXPECT_EQ(xport::DeviceIdText(result.servers[0].info), QStringLiteral("C1"));
}

TEST_F(DeviceDiscoveryTest, ItsOwnQueryHeardBackIsNoAnswer)
{
    // Bound to the port it asks on (the field's 30718), the endpoint receives its own
    // query to a loopback or broadcast address: from an accepted sender's configuration
    // port, but four bytes and F6.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    configPort = probe.localPort();
    probe.close();
    DiscoveryRequest request;
    request.scopes = {BroadcastScope(Ip("127.0.0.1"))};
    request.configurationPort = configPort;
    request.localPort = configPort;
    request.timeout = Millis{300};
    DeviceDiscovery discovery(&pane, ticks, &cancel, [this](const QString& line) { debugLines.append(line); });

    const DiscoveryResult result = discovery.Run(request);

    EXPECT_EQ(result.end, DiscoveryEnd::Finished);
    EXPECT_TRUE(result.servers.empty());
    // That echo is the only debug line, and it adds no entry.
    EXPECT_EQ(debugLines, QStringList{QStringLiteral("UDP ignored: 4 bytes from 127.0.0.1:%1").arg(configPort)});
}

TEST_F(DeviceDiscoveryTest, NothingToAskAndAHeldLocalPortGivesWay)
{
    // With no scopes there is nothing to ask, and the run finishes with no entries.
    const DiscoveryResult nothing = Discover({});
    EXPECT_EQ(nothing.end, DiscoveryEnd::Finished);
    EXPECT_TRUE(nothing.servers.empty());

    // The local port is held by another program: the endpoint takes a free one and
    // the query still goes out (device servers answer to the requesting port).
    FakeUdpServer& server = AddServer("127.0.0.2");
    QUdpSocket holder;
    // The holder keeps its port exclusively, so the engine cannot take the local port asked for.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    DiscoveryRequest request;
    request.scopes = {Range("127.0.0.2/32")};
    request.configurationPort = configPort;
    request.localPort = holder.localPort();
    request.timeout = Millis{200};
    DeviceDiscovery discovery(&pane, ticks, &cancel);
    const DiscoveryResult result = discovery.Run(request);
    EXPECT_EQ(result.end, DiscoveryEnd::Finished);
    // Falling back to another port is not reported as a connection error in the pane.
    EXPECT_FALSE(pane.Contains(QStringLiteral("接続エラー")));
    // Waits up to two seconds for the query to be recorded, then checks that it came from a port
    // other than the holder's.
    ASSERT_TRUE(WaitUntil([&] { return !server.received.isEmpty(); }, Millis{2000}));
    EXPECT_NE(server.received.first().senderPort, holder.localPort());
}

}  // namespace
}  // namespace kx4::test
