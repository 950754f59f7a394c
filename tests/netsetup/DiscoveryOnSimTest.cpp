// Discovery and the setup-record read against simulated device servers on loopback:
// a range and the loopback broadcast find exactly the simulators that answer, and
// nothing is written to any of them.
#include "DeviceDiscovery.h"
#include "DeviceServerSpeedControl.h"
#include "SimulatedDeviceConfig.h"
#include "TXPortUDP.h"
#include "TestSupport.h"
#include "TickSource.h"
#include "Timing.h"

#include <kx4sim/SimulatedDevice.h>

#include <QElapsedTimer>

#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx4::test {
namespace {

// One simulated device server's address and the identity it is told to report; major and minor are
// compared later as "major.minor" text and mac in the dashed form that MacText prints.
struct Identity {
    const char* address;
    const char* id;
    int major;
    int minor;
    const char* mac;
};

// Eight device servers with identities of their own, in no particular order.
const Identity kSite[] = {
    {"127.0.0.7", "X5", 6, 5, "00-20-4A-00-00-07"}, {"127.0.0.2", "X5", 6, 1, "00-20-4A-00-00-02"},
    {"127.0.0.9", "A1", 1, 0, "02-11-22-33-44-09"}, {"127.0.0.3", "X6", 6, 8, "00-20-4A-9F-00-03"},
    {"127.0.0.5", "B7", 9, 9, "00-20-4A-00-00-05"}, {"127.0.0.4", "X5", 0, 0, "FE-DC-BA-98-76-04"},
    {"127.0.0.8", "X5", 6, 5, "00-20-4A-00-00-08"}, {"127.0.0.6", "Z9", 7, 3, "00-20-4A-00-00-06"},
};

QByteArray MacBytes(const char* text)
{
    // Drops the dashes and reads the rest as hex, so the dashed text in kSite becomes the six raw
    // bytes that the simulator config takes, while ExpectTheSite compares against the dashed text
    // itself.
    return QByteArray::fromHex(QByteArray(text).replace('-', ""));
}

class DiscoveryOnSimTest : public ::testing::Test {
protected:
    // A simulated device server at `address` on the test's configuration port.
    kx4sim::SimulatedDevice& Start(kx4sim::DeviceConfig config)
    {
        // configPort starts at 0, so the first simulator gets port 0, and configPort then takes
        // the port it reports; every later simulator is put on that same port, so one
        // configuration port reaches the whole site.
        config.udpPort = configPort;
        devices.push_back(std::make_unique<kx4sim::SimulatedDevice>(config));
        // A failed start is reported with its address but the device still goes into `devices`, so
        // later indices keep lining up with kSite.
        EXPECT_TRUE(devices.back()->start()) << config.address.toString().toStdString();
        configPort = devices.back()->udpPort();
        return *devices.back();
    }

    void StartSite()
    {
        for (const Identity& identity : kSite) {
            // Each site member starts from the SimulatedDeviceAt(115200) defaults and overrides
            // only address and identity.
            kx4sim::DeviceConfig config = SimulatedDeviceAt(115200);
            config.address = QHostAddress(QString::fromLatin1(identity.address));
            config.deviceId = identity.id;
            config.firmwareMajor = identity.major;
            config.firmwareMinor = identity.minor;
            config.mac = MacBytes(identity.mac);
            Start(config);
        }
        // Neither a silent device server nor one outside the range is listed.
        kx4sim::DeviceConfig silent = SimulatedDeviceAt(115200);
        silent.address = QHostAddress(QStringLiteral("127.0.0.10"));
        Start(silent).faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = true; });
        kx4sim::DeviceConfig outside = SimulatedDeviceAt(115200);
        outside.address = QHostAddress(QStringLiteral("127.0.1.2"));
        Start(outside);
    }

    // Each call builds a fresh DeviceDiscovery aimed at the shared configPort with a 1.5 s
    // collecting window; debug lines go to debugLines rather than the pane, so tests can expect
    // the pane to stay empty.
    DiscoveryResult Discover(std::vector<DiscoveryScope> scopes, std::uint16_t localPort = 0)
    {
        DiscoveryRequest request;
        request.scopes = std::move(scopes);
        request.configurationPort = configPort;
        request.localPort = localPort;
        request.timeout = Millis{1500};
        DeviceDiscovery discovery(&pane, ticks, nullptr, [this](const QString& line) { debugLines.append(line); });
        return discovery.Run(request);
    }

    // The site exactly, sorted by address, as the simulators were told.
    void ExpectTheSite(const DiscoveryResult& result)
    {
        EXPECT_EQ(result.end, DiscoveryEnd::Finished);
        std::vector<Identity> expected(std::begin(kSite), std::end(kSite));
        std::sort(expected.begin(), expected.end(), [](const Identity& a, const Identity& b) {
            return QHostAddress(QString::fromLatin1(a.address)).toIPv4Address() <
                   QHostAddress(QString::fromLatin1(b.address)).toIPv4Address();
        });
        ASSERT_EQ(result.servers.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].address);
            const DiscoveredServer& found = result.servers[i];
            EXPECT_EQ(IPv4Text(found.address), QLatin1String(expected[i].address));
            EXPECT_EQ(xport::DeviceIdText(found.info), QLatin1String(expected[i].id));
            EXPECT_EQ(xport::FirmwareText(found.info),
                      QStringLiteral("%1.%2").arg(expected[i].major).arg(expected[i].minor));
            EXPECT_EQ(xport::MacText(found.info), QLatin1String(expected[i].mac));
        }
        EXPECT_EQ(result.duplicateAnswers, 0);
        // Every started device is checked, the silent and outside ones included: discovery may
        // only send the information query, so setup-record queries, writes and TCP connects stay
        // at zero.
        for (const auto& device : devices) {
            const kx4sim::Counters counters = device->snapshot().counters;
            EXPECT_EQ(counters.udpWrites, 0) << "nothing written";
            EXPECT_EQ(counters.udpQueries, 0) << "no setup record asked for";
            EXPECT_EQ(counters.tcpConnects, 0);
        }
    }

    RecordingLogPane pane;
    SystemTickSource ticks;
    QStringList debugLines;
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;
    quint16 configPort = 0;
};

TEST_F(DiscoveryOnSimTest, ARangeOfA24ListsExactlyTheEightSimulators)
{
    StartSite();
    // A /24 yields 254 destinations, .1 to .254, of which only the eight in kSite answer.
    const RangeParse range = ParseAddressRange(QStringLiteral("127.0.0.0/24"));
    ASSERT_EQ(range.error, RangeError::None);

    QElapsedTimer clock;
    clock.start();
    const DiscoveryResult result = Discover({range.scope});
    const qint64 elapsed = clock.elapsed();

    ExpectTheSite(result);
    for (std::size_t i = 0; i < std::size(kSite); ++i) {
        // devices[i] matches kSite[i] because StartSite starts them in array order; each answering
        // simulator in range received exactly one information query.
        EXPECT_EQ(devices[i]->snapshot().counters.udpInfoQueries, 1) << kSite[i].address << ": asked once";
    }
    EXPECT_EQ(devices[std::size(kSite) + 1]->snapshot().counters.udpInfoQueries, 0) << "outside the range";
    // A clean discovery writes nothing to the user's log pane.
    EXPECT_TRUE(pane.lines.isEmpty()) << pane.lines.join('\n').toStdString();
    // 254 queries 4 ms apart, then the 1.5 s of collecting (no bound asserted: a shared machine).
    RecordProperty("range_24_ms", static_cast<int>(elapsed));
    std::cout << "[ discover 127.0.0.0/24: " << elapsed << " ms, of which 1500 ms collecting ]\n";
}

TEST_F(DiscoveryOnSimTest, TheLoopbackBroadcastOfAnInjectedAdapterReachesEverySimulator)
{
    StartSite();
    struct Adapter {
        quint32 address;
        quint32 netmask;
    };
    const std::vector<Adapter> adapters{{0x7F000001U, 0xFF000000U}};  // the loopback adapter, 127.0.0.1/8
    const std::vector<DiscoveryScope> scopes = AdapterScopes(adapters);
    ASSERT_EQ(scopes.size(), 1U);
    ASSERT_EQ(scopes[0].destinations, std::vector<quint32>{0x7FFFFFFFU}) << "127.255.255.255";

    struct Case {
        const char* name;
        bool onTheConfigurationPort;
    };
    // Once from local port 0 and once from configPort itself, which the simulators already hold;
    // both must give the same nine answers.
    for (const Case& c : {Case{"from a free port", false}, Case{"from the configuration port", true}}) {
        SCOPED_TRACE(c.name);
        const DiscoveryResult result = Discover(scopes, c.onTheConfigurationPort ? configPort : 0);

        // Every simulator on the port hears the broadcast; the one outside 127.0.0.0/24
        // answers too, since the loopback network is all of 127.0.0.0/8.
        ASSERT_EQ(result.servers.size(), std::size(kSite) + 1);
        EXPECT_EQ(IPv4Text(result.servers.back().address), QStringLiteral("127.0.1.2"));
        // Dropping it leaves exactly the site for ExpectTheSite; its counter checks cover both
        // cases, since the counters are not reset between them.
        DiscoveryResult site = result;
        site.servers.pop_back();
        ExpectTheSite(site);
    }
}

TEST_F(DiscoveryOnSimTest, TheSetupRecordReadGivesTheSpeedAndWritesNothing)
{
    ScopedTiming timing(FastTiming());
    struct Case {
        int serverBaud;
        SpeedIndex speed;
        std::uint8_t code;
    };
    // Each row pairs the simulator's serverBaud with the speed code and SpeedIndex that
    // ReadSerialSpeed must report for it.
    const Case cases[] = {
        {9600, SpeedIndex::Bps9600, 2},
        {38400, SpeedIndex::Bps38400, 0},
        {115200, SpeedIndex::Bps115200, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverBaud);
        kx4sim::DeviceConfig config = SimulatedDeviceAt(115200);
        config.serverBaud = c.serverBaud;
        // Each row gets its own simulator, outside the fixture's `devices`, destroyed at the end
        // of the iteration.
        config.udpPort = 0;
        kx4sim::SimulatedDevice device(config);
        ASSERT_TRUE(device.start());
        // The record is copied before the read, so the comparison after it shows byte for byte
        // that the read left it unchanged.
        const QByteArray recordBefore = device.snapshot().setupRecord;
        DeviceServerSpeedControl control(&pane, device.udpPort(), 0, ticks);

        const SerialSpeedReading reading = control.ReadSerialSpeed(QStringLiteral("127.0.0.2"));

        EXPECT_TRUE(reading.answered);
        EXPECT_EQ(reading.speedCode, c.code);
        EXPECT_EQ(reading.speed, c.speed);
        const kx4sim::Snapshot after = device.snapshot();
        // A read is exactly one setup query and no write.
        EXPECT_EQ(after.counters.udpQueries, 1);
        EXPECT_EQ(after.counters.udpWrites, 0);
        EXPECT_EQ(after.setupRecord, recordBefore);
    }
    EXPECT_TRUE(pane.lines.isEmpty()) << pane.lines.join('\n').toStdString();

    kx4sim::DeviceConfig config = SimulatedDeviceAt(115200);
    kx4sim::SimulatedDevice silent(config);
    ASSERT_TRUE(silent.start());
    // Without an answer ReadSerialSpeed reports answered false and no speed, and logs the time-out
    // line once, the only pane line in this test.
    silent.faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = true; });
    DeviceServerSpeedControl control(&pane, silent.udpPort(), 0, ticks);
    const SerialSpeedReading none = control.ReadSerialSpeed(QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(none.answered);
    EXPECT_FALSE(none.speed.has_value());
    EXPECT_EQ(pane.lines, QStringList{QStringLiteral("レスポンス待ち　タイムオーバー")});
}

TEST_F(DiscoveryOnSimTest, OneDeviceServerAskedDirectlyIsDecodedIntoTheLog)
{
    ScopedTiming timing(FastTiming());
    kx4sim::DeviceConfig config = SimulatedDeviceAt(115200);
    config.deviceId = "Q7";
    config.firmwareMajor = 3;
    config.firmwareMinor = 4;
    kx4sim::SimulatedDevice& device = Start(config);
    // The endpoint is used directly here, without DeviceDiscovery, to check that one information
    // reply is decoded into three pane lines.
    TXPortUDP udp(&pane, device.udpPort(), 0, ticks);

    udp.SendCommand(QStringLiteral("127.0.0.2"), xport::kDeviceInfoQuery);

    // WaitReply(30) returns 1 once a 30-byte reply has arrived; the MAC line comes from the
    // simulator's default mac, since this config sets none.
    ASSERT_EQ(udp.WaitReply(30), 1);
    EXPECT_EQ(udp.ReplyLength, 30);
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("ID : Q7"), QStringLiteral("Firmware : 3.4"),
                                       QStringLiteral("MAC Address : 00-20-4A-00-00-02")}));
}

}  // namespace
}  // namespace kx4::test
