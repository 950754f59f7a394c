// R/W firmware: the framed commands with their exact bytes, strict refusals, frames arriving in
// pieces, program-mode entry, and the firmware's fault knobs.
#include "SimTestSupport.h"

using namespace kx4simtest;

namespace {

// Fixture that owns one simulated device and one raw client connected to it. Calling start again
// inside a test replaces both with a new configuration.
class RwFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override { start(testConfig()); }
    void start(DeviceConfig config)
    {
        // Closes the connection to the previous device before that device is replaced, so the
        // client is only ever reconnected to the new device's port.
        client.close();
        // Assigning here destroys any previous device. The configuration is moved in.
        device = std::make_unique<SimulatedDevice>(std::move(config));
        ASSERT_TRUE(device->start());
        ASSERT_TRUE(client.connectTo(*device));
    }
    std::unique_ptr<SimulatedDevice> device;
    RawClient client;
};

// One row of the table: a name printed on failure, plus the request and the expected reply as
// spaced hex.
struct FrameCase {
    const char *name;
    const char *request;
    const char *reply;
};

TEST_F(RwFirmwareTest, AnswersEachCommandWithTheExactReplyFrame)
{
    // Every reply uses the same checksum rule as the requests. For 02 00 30 01 00 03 the sum is
    // 0x36. Byte 2 of the reply is '0' when accepted, '1' for a bad checksum, '2' for an unknown
    // command or sub-command, and '3' for a wrong length.
    const FrameCase cases[] = {
        {"ROM version", "02 00 4F 02 90 00 03 E6 0D", "02 00 30 0A 90 4E 34 36 38 2D 31 2E 30 30 03 AB 0D"},
        {"model name", "02 00 4F 01 93 03 E8 0D", "02 00 30 0A 93 4E 34 36 38 20 20 20 20 20 03 62 0D"},
        {"DousaModeSet", "02 00 4E 07 00 00 00 08 01 00 00 03 63 0D", "02 00 30 01 00 03 36 0D"},
        {"DousaModeSet variant", "02 00 4E 07 10 01 02 03 01 12 34 03 B7 0D", "02 00 30 01 10 03 46 0D"},
        {"bad checksum", "02 00 4F 02 90 00 03 E7 0D", "02 00 31 00 03 36 0D"},
        {"unknown sub-command", "02 00 4F 01 55 03 AA 0D", "02 00 32 01 55 03 8D 0D"},
        {"unknown command", "02 00 41 01 90 03 D7 0D", "02 00 32 01 90 03 C8 0D"},
        {"ROM version with extra byte", "02 00 4F 03 90 00 00 03 E7 0D", "02 00 33 01 90 03 C9 0D"},
        {"DousaModeSet too short", "02 00 4E 06 00 00 00 08 01 00 03 62 0D", "02 00 33 01 00 03 39 0D"},
    };
    for (const FrameCase &c : cases) {
        const QByteArray expected = hex(c.reply);
        // exchange reads exactly the expected number of bytes. The readFor after it catches
        // anything extra.
        EXPECT_EQ(dump(client.exchange(hex(c.request), expected.size())), dump(expected)) << c.name;
        EXPECT_TRUE(client.readFor(30).isEmpty()) << c.name << ": nothing beyond the reply";
    }
    // Only the last accepted DousaModeSet data is kept: the variant row's seven bytes.
    EXPECT_EQ(dump(device->snapshot().lastDousaMode), QStringLiteral("10 01 02 03 01 12 34"));
}

TEST_F(RwFirmwareTest, FramesSplitAcrossSegmentsAndLineNoiseBeforeThemAreHandled)
{
    const QByteArray request = hex("02 00 4F 02 90 00 03 E6 0D");
    // The two bytes before STX are skipped, and three bytes of the frame alone get no answer
    // within 50 ms.
    client.send(hex("F3 FA") + request.left(3));  // noise, then a partial frame
    EXPECT_TRUE(client.readFor(50).isEmpty());
    client.send(request.mid(3));
    EXPECT_EQ(client.read(17).mid(5, 9), QByteArray("N468-1.00"));
    // A frame whose ETX is not where its length says is dropped; the next one is answered.
    client.send(hex("02 00 4F 02 90 00 04 E6 0D") + hex("02 00 4F 01 93 03 E8 0D"));
    // The second frame, sent in the same segment as the dropped one, is still answered. The model
    // name comes back padded with spaces.
    EXPECT_EQ(client.read(17).mid(5, 9), QByteArray("N468     "));
}

TEST_F(RwFirmwareTest, ProgramModeEntryNeedsTheRightCode)
{
    // Wrong code: refused, the firmware keeps the line.
    const QByteArray wrong = rwFrame(0x4E, QByteArray("\x9B", 1) + "408351977");
    // The wrong code is refused with the wrong-length code 33, and the sub-command 9B is echoed.
    EXPECT_EQ(dump(client.exchange(wrong, 8)), QStringLiteral("02 00 33 01 9B 03 D4 0D"));
    EXPECT_EQ(device->snapshot().mode, kx4sim::DeviceMode::Firmware);

    // The checksum is the low byte of the sum of 02 through 03, which is 0x2D3, giving D3.
    const QByteArray right = hex("02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03 D3 0D");
    EXPECT_EQ(dump(client.exchange(right, 8)), QStringLiteral("02 00 30 01 9B 03 D1 0D"));
    const kx4sim::Snapshot s = device->snapshot();
    // The acceptance reply still arrives at the old speed. After it, the device waits at 19200 in
    // BootAutoBaud and has counted one boot entry.
    EXPECT_EQ(s.mode, kx4sim::DeviceMode::BootAutoBaud);
    EXPECT_EQ(s.deviceBaud, 19200);
    EXPECT_EQ(s.counters.bootEntries, 1);
    // The boot program now listens at 19200 bit/s: at the old 115200 nothing gets through.
    client.send(hex("02 00 4F 02 90 00 03 E6 0D 00 00"));
    EXPECT_TRUE(client.readFor(150).isEmpty());
}

TEST_F(RwFirmwareTest, ConfiguredEntryCodeModelAndVersionAreTheOnesUsed)
{
    DeviceConfig config = testConfig();
    config.entryCode = "123456789";
    config.romVersion = "N468-0.99";
    config.modelName = "N468X    ";
    // start rebuilds the device, so the changed identity and entry code apply from the first
    // frame.
    start(config);
    EXPECT_EQ(client.exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17).mid(5, 9), QByteArray("N468-0.99"));
    EXPECT_EQ(client.exchange(hex("02 00 4F 01 93 03 E8 0D"), 17).mid(5, 9), QByteArray("N468X    "));
    // The frame accepted under the default configuration is refused once entryCode differs.
    EXPECT_EQ(client.exchange(hex("02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03 D3 0D"), 8)[2], '3');
    // rwFrame computes the checksum for the configured code, and this frame is accepted.
    EXPECT_EQ(client.exchange(rwFrame(0x4E, QByteArray("\x9B", 1) + "123456789"), 8)[2], '0');
}

TEST_F(RwFirmwareTest, FaultKnobsOfTheFirmware)
{
    // Faults change while the device runs, and the next replies carry the reported strings.
    device->faults().update([](kx4sim::FaultSettings &f) {
        f.reportModelName = "N999     ";
        f.reportRomVersion = "X000-9.99";
    });
    EXPECT_EQ(client.exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17).mid(5, 9), QByteArray("X000-9.99"));
    EXPECT_EQ(client.exchange(hex("02 00 4F 01 93 03 E8 0D"), 17).mid(5, 9), QByteArray("N999     "));

    // A silenced sub-command gets no reply at all, not even a refusal.
    device->faults().update([](kx4sim::FaultSettings &f) { f.silentRwSubCommands = {0x90}; });
    client.send(hex("02 00 4F 02 90 00 03 E6 0D"));
    EXPECT_TRUE(client.readFor(150).isEmpty());

    // The checksum counter is used up by one reply, so the second identical exchange gets the
    // correct 36 again.
    device->faults().update([](kx4sim::FaultSettings &f) {
        f.silentRwSubCommands.clear();
        f.corruptChecksums = 1;
    });
    EXPECT_EQ(dump(client.exchange(hex("02 00 4E 07 00 00 00 08 01 00 00 03 63 0D"), 8)),
              QStringLiteral("02 00 30 01 00 03 6C 0D"));  // sum 36 ^ 5A
    EXPECT_EQ(dump(client.exchange(hex("02 00 4E 07 00 00 00 08 01 00 00 03 63 0D"), 8)),
              QStringLiteral("02 00 30 01 00 03 36 0D"))
        << "only the next reply";

    // The refusal applies even to the right code, and the mode stays Firmware.
    device->faults().update([](kx4sim::FaultSettings &f) { f.refuseProgramModeEntry = true; });
    EXPECT_EQ(client.exchange(hex("02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03 D3 0D"), 8)[2], '3');
    EXPECT_EQ(device->snapshot().mode, kx4sim::DeviceMode::Firmware);
}

}  // namespace
