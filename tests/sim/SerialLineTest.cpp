// The serial line: garbling on a speed mismatch in both directions, and the line-level fault knobs
// (garble, drop, flood) on replies and requests.
#include "SimTestSupport.h"

#include "SerialLine.h"

#include <set>

using namespace kx4simtest;

namespace {

TEST(GarbledByteTest, NeverAByteThatStartsSomethingValid)
{
    std::set<quint8> seen;
    for (int b = 0; b < 256; ++b) {
        const quint8 g = kx4sim::garbledByte(static_cast<quint8>(b));
        EXPECT_GE(g, 0xF0) << b;
        EXPECT_LE(g, 0xFE) << b;  // not STX, not 0x00/0x55/0x06, not 0xFF (memory read)
        EXPECT_EQ(g, kx4sim::garbledByte(static_cast<quint8>(b))) << "deterministic";
        seen.insert(g);
    }
    EXPECT_GT(seen.size(), 10u) << "garbage, not a constant";
}

class SerialLineTest : public ::testing::Test {
protected:
    void start(int rwBaud, int serverBaud)
    {
        DeviceConfig config = testConfig();
        config.rwBaud = rwBaud;
        config.serverBaud = serverBaud;
        device = std::make_unique<SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        ASSERT_TRUE(client.connectTo(*device));
    }
    std::unique_ptr<SimulatedDevice> device;
    RawClient client;
};

TEST_F(SerialLineTest, MismatchedSpeedsGarbleEveryRequestSoNothingIsAnswered)
{
    for (int serverBaud : {9600, 19200, 38400, 57600}) {
        start(115200, serverBaud);
        client.send(hex("02 00 4F 02 90 00 03 E6 0D"));
        EXPECT_TRUE(client.readFor(100).isEmpty()) << serverBaud;
        const kx4sim::Snapshot s = device->snapshot();
        EXPECT_EQ(s.counters.garbledBytes, 9) << serverBaud;
        EXPECT_EQ(s.counters.rwCommands, 0) << serverBaud;
        client.close();
    }
}

TEST_F(SerialLineTest, RepliesAtAnotherSpeedArriveGarbled)
{
    // The boot program runs at 115200 after its new bit rate; a host that goes back to 19200 gets
    // its command garbled on the way in (an unknown command to the boot program) and the refusal
    // garbled on the way out: two bytes, neither a valid reply.
    device = std::make_unique<SimulatedDevice>(testConfig());
    ASSERT_TRUE(device->start());
    HostSession session(*device);
    ASSERT_TRUE(session.client().connectTo(*device));
    ASSERT_NO_FATAL_FAILURE(session.openBootMode(Mcu::RX231));
    ASSERT_NO_FATAL_FAILURE(session.reconnectAt(19200));
    session.client().send(hex("4F"));
    const QByteArray garbage = session.client().read(2, 1000);
    ASSERT_EQ(garbage.size(), 2);
    for (char c : garbage)
        EXPECT_GE(static_cast<quint8>(c), 0xF0);
    EXPECT_EQ(device->snapshot().counters.garbledBytes, 3);
}

TEST_F(SerialLineTest, ReplyFaultsGarbleDropAndFlood)
{
    start(115200, 115200);
    const QByteArray request = hex("02 00 4F 02 90 00 03 E6 0D");
    const QByteArray clean = client.exchange(request, 17);
    ASSERT_EQ(clean.size(), 17);

    device->faults().update([](kx4sim::FaultSettings &f) { f.garbleReplyBytes = 3; });
    QByteArray reply = client.exchange(request, 17);
    ASSERT_EQ(reply.size(), 17);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<quint8>(reply[i]), kx4sim::garbledByte(static_cast<quint8>(clean[i])));
    EXPECT_EQ(reply.mid(3), clean.mid(3));

    device->faults().update([](kx4sim::FaultSettings &f) { f.dropReplyBytes = 5; });
    reply = client.exchange(request, 17, 300);
    EXPECT_EQ(reply, clean.mid(5));

    device->faults().update([](kx4sim::FaultSettings &f) { f.floodBytes = 20000; });
    reply = client.exchange(request, 20017);
    ASSERT_EQ(reply.size(), 20017);
    EXPECT_EQ(reply.left(20000), QByteArray(20000, '\xEE'));
    EXPECT_EQ(reply.mid(20000), clean);
    EXPECT_EQ(device->faults().get().floodBytes, 0) << "a flood happens once";
}

TEST_F(SerialLineTest, DroppedRequestBytesLeaveAnIncompleteFrame)
{
    start(115200, 115200);
    device->faults().update([](kx4sim::FaultSettings &f) { f.dropIncomingBytes = 1; });
    client.send(hex("02 00 4F 02 90 00 03 E6 0D"));
    EXPECT_TRUE(client.readFor(150).isEmpty());
    EXPECT_EQ(client.exchange(hex("02 00 4F 01 93 03 E8 0D"), 17).mid(5, 9), QByteArray("N468     "));
    EXPECT_EQ(device->receivedBytes(), hex("02 00 4F 02 90 00 03 E6 0D 02 00 4F 01 93 03 E8 0D"))
        << "the raw TCP bytes are recorded before the line loses any";
}

}  // namespace
