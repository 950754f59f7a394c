// Program/erase commands one by one: what a strict boot program refuses and with which error code,
// the manual menu's fixed packets, blank checks, sums and lock bits.
#include "SimTestSupport.h"

using namespace kx4simtest;

namespace {

// Builds a program packet: 0x50, the big-endian 32-bit address, 256 fill bytes, and bootSum over
// those 261 bytes. The sum byte therefore sits at index 261.
QByteArray unitPacket(quint32 address, char fill)
{
    QByteArray p = hex("50");
    for (int i = 0; i < 4; ++i)
        p.append(static_cast<char>(address >> (24 - 8 * i)));
    p.append(QByteArray(256, fill));
    p.append(static_cast<char>(bootSum(p)));
    return p;
}

class FlashCommandsTest : public ::testing::Test {
protected:
    // Creates a new device with the given chip and 256 KiB image, connects a session and drives it
    // into program/erase state. Calling start again, as the erase test does, replaces both the
    // device and the session.
    void start(Mcu mcu, const QByteArray &flash = QByteArray(0x40000, '\xFF'))
    {
        DeviceConfig config = testConfig(mcu);
        config.flash = flash;
        device = std::make_unique<SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        session = std::make_unique<HostSession>(*device);
        ASSERT_TRUE(session->client().connectTo(*device));
        ASSERT_NO_FATAL_FAILURE(session->toProgramEraseState(mcu));
    }
    // replyBytes is how many bytes to wait for: 1 for a single status byte, 2 for an error pair.
    QString ask(const QByteArray &packet, int replyBytes) { return dump(session->bootCommand(packet, replyBytes)); }
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<HostSession> session;
};

TEST_F(FlashCommandsTest, ProgrammingRefusalsCarryTheRealErrorCodes)
{
    start(Mcu::RX231);
    // A program packet sent before 0x43 selects the area is refused with D0 80.
    EXPECT_EQ(ask(unitPacket(0xFFFC0000u, 'A'), 2), QStringLiteral("D0 80")) << "no area selected yet";
    ASSERT_EQ(ask(hex("43"), 1), QStringLiteral("06"));
    QByteArray badSum = unitPacket(0xFFFC0000u, 'A');
    // Flips the low bit of the sum byte only, so the address and data stay valid.
    badSum[261] = static_cast<char>(badSum[261] ^ 0x01);
    struct Case {
        const char *name;
        QByteArray packet;
        const char *reply;
    };
    // The cases run in order and share state: the duplicate case relies on "first unit" having
    // been programmed just before it.
    const Case cases[] = {
        {"bad checksum", badSum, "D0 11"},
        {"first unit", unitPacket(0xFFFC0000u, 'A'), "06"},
        {"same unit again: not erased", unitPacket(0xFFFC0000u, 'B'), "D0 52"},
        {"not 256-aligned", unitPacket(0xFFFC0080u, 'A'), "D0 2A"},
        {"below the user area", unitPacket(0xFFFB0000u, 'A'), "D0 2A"},
        {"top unit of the area", unitPacket(0xFFFFFF00u, 'A'), "06"},
    };
    // An expected text longer than 2 characters is an error pair. For example, "D0 11" waits for 2
    // bytes and "06" for 1.
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.packet, QByteArray(c.reply).size() > 2 ? 2 : 1), QString::fromLatin1(c.reply)) << c.name;
    // The all-FF address closes the programming run. After it, unit packets are refused as if no
    // area had been selected.
    EXPECT_EQ(ask(hex("50 FF FF FF FF B4"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(0xFFFC0100u, 'A'), 2), QStringLiteral("D0 80")) << "the run is closed";
    // Only the first unit and the top unit count; refused packets add nothing.
    EXPECT_EQ(device->snapshot().counters.programmedUnits, 2);
    EXPECT_EQ(ask(hex("42"), 2), QStringLiteral("C2 54")) << "no user boot area on an RX231";
}

TEST_F(FlashCommandsTest, EraseRefusalsPerChip)
{
    start(Mcu::RX231);
    ASSERT_EQ(ask(hex("48"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("59 04 FF FF B8 01 EC"), 2), QStringLiteral("D9 2A")) << "not a block start";
    EXPECT_EQ(ask(hex("59 04 FF FB F8 00 B1"), 2), QStringLiteral("D9 2A")) << "outside the area";
    EXPECT_EQ(ask(hex("58 01 04 A3"), 2), QStringLiteral("D8 80")) << "an RX231 erases by address";
    EXPECT_EQ(ask(hex("59 04 FF FF FF FF A7"), 1), QStringLiteral("06"));

    // Restarts with an RX630, which chooses erase blocks by number instead of by address.
    start(Mcu::RX630);
    ASSERT_EQ(ask(hex("48"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("58 01 1E 89"), 2), QStringLiteral("D8 29")) << "block 30 is outside the window";
    EXPECT_EQ(ask(hex("59 04 FF FF B8 00 ED"), 2), QStringLiteral("D9 80")) << "an RX630 erases by number";
    EXPECT_EQ(ask(hex("58 01 00 A7"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("58 01 FF A8"), 1), QStringLiteral("06"));
}

TEST_F(FlashCommandsTest, Rx630BlockTableCoversTheWindowFromTheTop)
{
    // Filling the image with 0x5A makes erased regions (0xFF) easy to tell apart from untouched
    // ones.
    QByteArray flash(0x40000, '\x5A');
    start(Mcu::RX630, flash);
    ASSERT_EQ(ask(hex("48"), 1), QStringLiteral("06"));
    // Blocks 0-3: the top 16 KiB; block 29 ends at the bottom of the window.
    for (int b : {0, 1, 2, 3})
        ASSERT_EQ(ask(bootPacket(0x58, QByteArray(1, static_cast<char>(b))), 1), QStringLiteral("06"));
    // Blocks 0..3 cleared offsets 0x3C000..0x3FFFF of the image. Byte 0x3BFFF, just below them,
    // still holds 0x5A.
    QByteArray s = device->snapshot().flash;
    EXPECT_EQ(s.right(0x4000), QByteArray(0x4000, '\xFF'));
    EXPECT_EQ(static_cast<quint8>(s[0x3BFFF]), 0x5A);
    ASSERT_EQ(ask(hex("58 01 1D 8A"), 1), QStringLiteral("06"));  // block 29
    s = device->snapshot().flash;
    // Block 29 cleared offsets 0..0x3FFF, and offset 0x4000 above it is untouched.
    EXPECT_EQ(s.left(0x4000), QByteArray(0x4000, '\xFF'));
    EXPECT_EQ(static_cast<quint8>(s[0x4000]), 0x5A);
}

TEST_F(FlashCommandsTest, MemoryReadBlankCheckAndSums)
{
    QByteArray flash(0x40000, '\xFF');
    // One non-FF byte at offset 0x10 gives a known value to find in the read reply and a known
    // change to the sum.
    flash[0x10] = 0x12;
    start(Mcu::RX231, flash);
    // The manual menu's read of 0xFFFA0000 lies below this chip's 256 KiB window.
    EXPECT_EQ(ask(hex("52 09 01 FF FA 00 00 00 00 01 00 AA"), 2), QStringLiteral("D2 2A"));
    EXPECT_EQ(ask(hex("FF 09 01 FF FA 00 00 00 00 01 00 FD"), 2), QStringLiteral("D2 2A"));
    EXPECT_EQ(ask(bootPacket(0x52, hex("01 FF FC 00 00 00 00 00 00")), 2), QStringLiteral("D2 2B")) << "size 0";
    // The reply is 0x52, a 4-byte size, 0x20 data bytes and a sum, 1 + 4 + 32 + 1 = 38 bytes.
    // Image offset 0x10 is therefore reply index 5 + 0x10.
    const QByteArray reply = session->bootCommand(bootPacket(0x52, hex("01 FF FC 00 00 00 00 00 20")), 38);
    EXPECT_EQ(dump(reply.left(5)), QStringLiteral("52 00 00 00 20"));
    EXPECT_EQ(static_cast<quint8>(reply[5 + 0x10]), 0x12);
    EXPECT_EQ(bootSum(reply.left(37)), static_cast<quint8>(reply[37]));

    EXPECT_EQ(ask(hex("4D"), 2), QStringLiteral("CD 52"));
    EXPECT_EQ(ask(hex("4C"), 1), QStringLiteral("06")) << "no user boot area: nothing to be programmed";
    // This is a plain byte sum over the window: 0x3FFFF bytes of 0xFF plus the single 0x12. It is
    // sent big-endian after 5B 04 and closed with bootSum.
    const quint32 userSum = 0x3FFFF * 0xFF + 0x12;
    QByteArray sum = hex("5B 04");
    for (int i = 0; i < 4; ++i)
        sum.append(static_cast<char>(userSum >> (24 - 8 * i)));
    sum.append(static_cast<char>(bootSum(sum)));
    EXPECT_EQ(ask(hex("4B"), 7), dump(sum));
    EXPECT_EQ(ask(hex("61"), 7), dump(bootPacket(0x71, hex("00 1F E0 00")))) << "8 KiB of erased data flash";
}

TEST_F(FlashCommandsTest, LockBitsStatusProgramAndEffectOnErase)
{
    start(Mcu::RX630, QByteArray(0x40000, '\x11'));
    // The lock status is one byte: 0x40 before the 0x77 lock program and 0x00 after it.
    EXPECT_EQ(ask(hex("71 04 01 FE FF FF 8E"), 1), QStringLiteral("40")) << "unlocked";
    EXPECT_EQ(ask(hex("77 04 01 FE FF FF 88"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("71 04 01 FE FF FF 8E"), 1), QStringLiteral("00")) << "locked";
    EXPECT_EQ(ask(hex("71 04 01 FB FF FF 91"), 2), QStringLiteral("F1 2A")) << "below the window";
    // 0xFFFEFFFF lies in block 12 (8 KiB blocks 8-23 run down from 0xFFFF8000).
    ASSERT_EQ(ask(hex("48"), 1), QStringLiteral("06"));
    // While lock bits are enabled, erasing a locked block is refused with D8 51.
    EXPECT_EQ(ask(hex("58 01 0C 9B"), 2), QStringLiteral("D8 51")) << "locked block, lock bits enabled";
    EXPECT_EQ(ask(hex("58 01 FF A8"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("75"), 1), QStringLiteral("06"));
    // After 0x75, erasing must be started again with 0x48 before the locked block can be erased.
    ASSERT_EQ(ask(hex("48"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("58 01 0C 9B"), 1), QStringLiteral("06")) << "lock bits disabled";
    EXPECT_EQ(ask(hex("58 01 FF A8"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(hex("7A"), 1), QStringLiteral("06"));
}

}  // namespace
