// Real timing, checked loosely: only lower bounds that follow from 10 bits per byte at line speed
// and the configured processing times (a slow machine can only make things later).
#include "SimTestSupport.h"

#include <QElapsedTimer>
#include <QThread>

using namespace kx4simtest;
using namespace std::chrono_literals;

namespace {

TEST(RealTimingTest, BytesTakeTenBitsAtLineSpeedEachWay)
{
    DeviceConfig config = testConfig();
    config.realTiming = true;
    config.rwBaud = 9600;
    config.serverBaud = 9600;
    SimulatedDevice device(config);
    ASSERT_TRUE(device.start());
    RawClient client;
    ASSERT_TRUE(client.connectTo(device));
    QElapsedTimer t;
    t.start();
    const QByteArray reply = client.exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17);
    const qint64 elapsed = t.elapsed();
    EXPECT_EQ(reply.mid(5, 9), QByteArray("N468-1.00"));
    // (9 + 17) bytes * 10 bits / 9600 bit/s = 27.1 ms.
    EXPECT_GE(elapsed, 26);
}

TEST(RealTimingTest, LineCountsHowLateEachDeliveryCameAgainstItsSchedule)
{
    for (const bool realTiming : {true, false}) {
        DeviceConfig config = testConfig();
        config.realTiming = realTiming;
        config.rwBaud = 115200;
        config.serverBaud = 115200;
        SimulatedDevice device(config);
        ASSERT_TRUE(device.start());
        RawClient client;
        ASSERT_TRUE(client.connectTo(device));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(client.exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17).mid(5, 9), QByteArray("N468-1.00"));
        const kx4sim::Counters c = device.counters();
        if (!realTiming) {
            // Bytes cross at once: there is no schedule to be late against.
            EXPECT_EQ(c.pacedDeliveries, 0);
            EXPECT_EQ(c.pacingLateNs, 0);
            continue;
        }
        // Each request reaches the R/W and each reply the host at least once (TCP may split them).
        EXPECT_GE(c.pacedDeliveries, 6);
        qint64 histogram = 0;
        for (const qint64 n : c.pacingLateHistogram)
            histogram += n;
        EXPECT_EQ(histogram, c.pacedDeliveries);
        EXPECT_GE(c.pacingLateNs, 0);
        EXPECT_LE(c.pacingLateNs, c.pacedDeliveries * c.pacingLateMaxNs);
        // The counters alone agree with the whole snapshot.
        EXPECT_EQ(device.snapshot().counters.pacedDeliveries, c.pacedDeliveries);
    }
}

TEST(RealTimingTest, ProgrammingUnitsCostWireTimeAndProcessingTime)
{
    DeviceConfig config = testConfig();
    config.realTiming = true;
    config.flash = QByteArray(0x40000, '\xFF');
    config.times.programUnit = 10ms;
    config.times.bootEntry = 20ms;
    SimulatedDevice device(config);
    ASSERT_TRUE(device.start());
    HostSession session(device);
    ASSERT_TRUE(session.client().connectTo(device));
    ASSERT_NO_FATAL_FAILURE(session.enterProgramMode());
    QThread::msleep(40);  // the boot program needs its start-up time before it listens
    ASSERT_NO_FATAL_FAILURE(session.matchBitRate());
    ASSERT_EQ(dump(session.bootCommand(hex("10 04 38 61 30 32 F1"), 1)), QStringLiteral("46"));
    ASSERT_EQ(dump(session.bootCommand(hex("3F 07 04 80 00 00 02 02 01 31"), 1)), QStringLiteral("06"));
    ASSERT_NO_FATAL_FAILURE(session.reconnectAt(115200));
    ASSERT_EQ(dump(session.bootCommand(hex("06"), 1)), QStringLiteral("06"));
    ASSERT_EQ(dump(session.bootCommand(hex("40"), 1)), QStringLiteral("06"));
    ASSERT_EQ(dump(session.bootCommand(hex("43"), 1)), QStringLiteral("06"));

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 4; ++i) {
        QByteArray p = hex("50 FF FC") + QByteArray(1, static_cast<char>(i)) + hex("00") + QByteArray(256, 'x');
        p.append(static_cast<char>(bootSum(p)));
        ASSERT_EQ(dump(session.bootCommand(p, 1)), QStringLiteral("06"));
    }
    // Per unit: 263 bytes at 115200 bit/s (22.8 ms) plus 10 ms programming.
    EXPECT_GE(t.elapsed(), 4 * 32);
}

TEST(RealTimingTest, FirmwareIsDeafWhileItRestarts)
{
    DeviceConfig config = testConfig();
    config.realTiming = true;
    config.times.restart = 400ms;
    config.times.bootEntry = 0ms;
    SimulatedDevice device(config);
    ASSERT_TRUE(device.start());
    HostSession session(device);
    ASSERT_TRUE(session.client().connectTo(device));
    ASSERT_NO_FATAL_FAILURE(session.toProgramEraseState(Mcu::RX231));
    ASSERT_EQ(dump(session.bootCommand(hex("9D"), 1)), QStringLiteral("9D"));
    EXPECT_EQ(device.snapshot().mode, kx4sim::DeviceMode::Restarting);
    session.client().send(hex("02 00 4F 02 90 00 03 E6 0D"));
    EXPECT_TRUE(session.client().readFor(100).isEmpty());
    QElapsedTimer t;
    t.start();
    while (device.snapshot().mode != kx4sim::DeviceMode::Firmware && t.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(device.snapshot().mode, kx4sim::DeviceMode::Firmware);
    EXPECT_EQ(session.client().exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17).mid(5, 9), QByteArray("N468-1.00"));
}

}  // namespace
