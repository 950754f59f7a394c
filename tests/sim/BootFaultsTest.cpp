// Fault knobs of the boot program and the link: each does what it says, and only that.
#include "SimTestSupport.h"

using namespace kx4simtest;

namespace {

// Builds a 0x50 programming packet for a 256-byte unit: the address 0xFFFC0000 + 256·index high
// byte first, 256 fill bytes, then bootSum over all bytes before it. Unit 2 is at 0xFFFC0200,
// which the 0x40000-byte flash holds at offset 512.
QByteArray unitPacket(int index, char fill)
{
    const quint32 address = 0xFFFC0000u + 256u * static_cast<quint32>(index);
    QByteArray p = hex("50");
    for (int i = 0; i < 4; ++i)
        p.append(static_cast<char>(address >> (24 - 8 * i)));
    p.append(QByteArray(256, fill));
    p.append(static_cast<char>(bootSum(p)));
    return p;
}

class BootFaultsTest : public ::testing::Test {
protected:
    // Each test starts in the program/erase state of an RX231 whose flash is all 0xFF, so a unit
    // left unwritten reads back as 0xFF.
    void SetUp() override
    {
        DeviceConfig config = testConfig(Mcu::RX231);
        config.flash = QByteArray(0x40000, '\xFF');
        device = std::make_unique<SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        session = std::make_unique<HostSession>(*device);
        ASSERT_TRUE(session->client().connectTo(*device));
        ASSERT_NO_FATAL_FAILURE(session->toProgramEraseState(Mcu::RX231));
    }
    void faults(const std::function<void(kx4sim::FaultSettings &)> &change) { device->faults().update(change); }
    RawClient &client() { return session->client(); }
    // Sends a boot command and returns exactly replyBytes of the reply as hex text.
    QString ask(const QByteArray &packet, int replyBytes) { return dump(session->bootCommand(packet, replyBytes)); }
    // True when nothing at all comes back within 150 ms.
    bool silentTo(const QByteArray &packet)
    {
        client().send(packet);
        return client().readFor(150).isEmpty();
    }
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<HostSession> session;
};

TEST_F(BootFaultsTest, RefuseCommandWithGivenErrorCode)
{
    faults([](kx4sim::FaultSettings &f) { f.refuseBootCommand = {{0x48, 0x54}}; });
    // A refused command answers with its own code plus the top bit (0x48 gives 0xC8), followed by
    // the error code; the status inquiry then reports 3F with that code.
    EXPECT_EQ(ask(hex("48"), 2), QStringLiteral("C8 54"));
    EXPECT_EQ(ask(hex("4F"), 5), dump(bootPacket(0x5F, hex("3F 54"))));
    EXPECT_EQ(ask(hex("43"), 1), QStringLiteral("06")) << "other commands unaffected";
}

TEST_F(BootFaultsTest, RefuseTheNthUnit)
{
    faults([](kx4sim::FaultSettings &f) {
        // Units are counted from one, so the third packet (index 2) is refused with D0 53 and the
        // fourth is taken again.
        f.refuseUnit = 3;
        f.refuseUnitError = 0x53;
    });
    ASSERT_EQ(ask(hex("43"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(0, 'a'), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(1, 'b'), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(2, 'c'), 2), QStringLiteral("D0 53"));
    EXPECT_EQ(device->snapshot().flash.mid(512, 256), QByteArray(256, '\xFF')) << "refused unit not written";
    EXPECT_EQ(ask(unitPacket(3, 'd'), 1), QStringLiteral("06"));
}

TEST_F(BootFaultsTest, SilentOnACommand)
{
    faults([](kx4sim::FaultSettings &f) { f.silentBootCommands = {0x4D}; });
    EXPECT_TRUE(silentTo(hex("4D")));
    // The status inquiry still answers; its bytes add to 0x100 (5F+02+3F+00+60), as in the other
    // sized replies here.
    EXPECT_EQ(ask(hex("4F"), 5), QStringLiteral("5F 02 3F 00 60"));
}

TEST_F(BootFaultsTest, SilentAfterNUnits)
{
    // After the second acknowledged unit the device answers nothing, not even the status inquiry,
    // and no third unit is programmed.
    faults([](kx4sim::FaultSettings &f) { f.silentAfterUnits = 2; });
    ASSERT_EQ(ask(hex("43"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(0, 'a'), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(1, 'b'), 1), QStringLiteral("06"));
    EXPECT_TRUE(silentTo(unitPacket(2, 'c')));
    EXPECT_TRUE(silentTo(hex("4F")));
    EXPECT_EQ(device->snapshot().counters.programmedUnits, 2);
}

TEST_F(BootFaultsTest, CloseLinkAfterNUnitsOrOnACommand)
{
    faults([](kx4sim::FaultSettings &f) { f.closeLinkAfterUnits = 2; });
    ASSERT_EQ(ask(hex("43"), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(0, 'a'), 1), QStringLiteral("06"));
    EXPECT_EQ(ask(unitPacket(1, 'b'), 1), QStringLiteral("06")) << "the Nth ack still goes out";
    EXPECT_TRUE(client().waitDisconnected());
    EXPECT_EQ(device->snapshot().bootStatus, 0x4F) << "the boot program itself carries on";

    faults([](kx4sim::FaultSettings &f) {
        f.closeLinkAfterUnits = -1;
        f.closeLinkOnBootCommand = 0x9F;
    });
    // The boot program is not reset by the close, so after reconnecting a unit packet is taken
    // without repeating the opening.
    ASSERT_TRUE(client().connectTo(*device));
    // A 0x50 packet for address FFFFFFFF with no data is still acknowledged; its bytes sum to
    // 0x500.
    EXPECT_EQ(ask(hex("50 FF FF FF FF B4"), 1), QStringLiteral("06"));
    client().send(hex("9F"));
    EXPECT_TRUE(client().readFor(100).isEmpty());
    EXPECT_TRUE(client().waitDisconnected());
}

TEST_F(BootFaultsTest, CorruptChecksumOfTheNextSizedReply)
{
    // Only one reply is corrupted: its sum comes out one higher (61 for 60), and the next status
    // reply is right again.
    faults([](kx4sim::FaultSettings &f) { f.corruptChecksums = 1; });
    EXPECT_EQ(ask(hex("4F"), 5), QStringLiteral("5F 02 3F 00 61"));
    EXPECT_EQ(ask(hex("4F"), 5), QStringLiteral("5F 02 3F 00 60"));
}

TEST_F(BootFaultsTest, CrcReplyFaults)
{
    // The expected CRC is read from the device, so the cases follow whatever flash it holds.
    // WrongValue flips the low bit of both bytes, WrongHeader turns 9F into 9E, and Short drops
    // the low byte.
    const quint16 crc = device->snapshot().flashCrc;
    const char hi = static_cast<char>(crc >> 8);
    const char lo = static_cast<char>(crc & 0xFF);
    struct Case {
        kx4sim::CrcFault fault;
        QByteArray reply;
    };
    const Case cases[] = {
        {kx4sim::CrcFault::None, QByteArray("\x9F", 1) + hi + lo},
        {kx4sim::CrcFault::WrongValue, QByteArray("\x9F", 1) + static_cast<char>(hi ^ 1) + static_cast<char>(lo ^ 1)},
        {kx4sim::CrcFault::WrongHeader, QByteArray("\x9E", 1) + hi + lo},
        {kx4sim::CrcFault::Short, QByteArray("\x9F", 1) + hi},
    };
    for (const Case &c : cases) {
        faults([&](kx4sim::FaultSettings &f) { f.crcReply = c.fault; });
        client().send(hex("9F"));
        EXPECT_EQ(dump(client().read(3, 300)), dump(c.reply)) << int(c.fault);
    }
}

TEST_F(BootFaultsTest, MemoryReadFaultsAfterGoodReadsForACount)
{
    QByteArray flash(0x40000, '\xFF');
    for (int i = 0; i < 256; ++i)
        flash[i] = static_cast<char>(i);
    device->setFlash(flash);
    // Reads 0x100 bytes from 0xFFFC0000, the start of the flash, whose first 256 bytes were just
    // set to 0..255.
    const QByteArray read = bootPacket(0x52, hex("01 FF FC 00 00 00 00 01 00"));
    QByteArray good = hex("52 00 00 01 00") + flash.left(256);
    good.append(static_cast<char>(bootSum(good)));
    QByteArray wrongSum = good;
    // Flipping the low bit of the last byte gives the reply with the wrong checksum.
    wrongSum[wrongSum.size() - 1] = static_cast<char>(wrongSum.back() ^ 0x01);

    // One good read, then two with a wrong checksum, then good ones again.
    faults([](kx4sim::FaultSettings &f) {
        f.memReadFault = kx4sim::MemReadFault::WrongChecksum;
        f.memReadFaultAfter = 1;
        f.memReadFaultCount = 2;
    });
    for (const QByteArray &expected : {good, wrongSum, wrongSum, good}) {
        client().send(read);
        EXPECT_EQ(dump(client().read(static_cast<int>(expected.size()))), dump(expected));
    }

    // Cut short: the full size announced, half the data, then nothing.
    faults([](kx4sim::FaultSettings &f) {
        f.memReadFault = kx4sim::MemReadFault::Short;
        f.memReadFaultAfter = 0;
        // Setting After to 0 and Count to -1 faults every read from the first. Each read gets the
        // 5-byte head announcing 256 bytes, then only 128 of them.
        f.memReadFaultCount = -1;
    });
    for (int i = 0; i < 2; ++i) {
        client().send(read);
        EXPECT_EQ(dump(client().read(5 + 128)), dump(good.left(5 + 128)));
        EXPECT_TRUE(client().readFor(150).isEmpty());
    }
    // Four reads in the first part and two in the second.
    EXPECT_EQ(device->snapshot().counters.memoryReads, 6);
}

TEST_F(BootFaultsTest, SilentAfterRestart)
{
    faults([](kx4sim::FaultSettings &f) { f.silentAfterRestart = true; });
    // The device echoes 9D before it goes silent, and an R/W ROM version request then gets
    // nothing.
    EXPECT_EQ(ask(hex("9D"), 1), QStringLiteral("9D"));
    EXPECT_EQ(device->snapshot().mode, kx4sim::DeviceMode::Silent);
    EXPECT_TRUE(silentTo(hex("02 00 4F 02 90 00 03 E6 0D")));
}

TEST_F(BootFaultsTest, RestartWithoutProgrammingKeepsTheRomVersion)
{
    EXPECT_EQ(ask(hex("9D"), 1), QStringLiteral("9D"));
    const kx4sim::Snapshot s = device->snapshot();
    EXPECT_EQ(s.mode, kx4sim::DeviceMode::Firmware);
    EXPECT_EQ(s.romVersion, QByteArray("N468-1.00"));
    // A 17-byte reply holds ten data bytes (4 header bytes, 10 data bytes, ETX, sum, CR); bytes 5
    // to 13 hold the version text.
    EXPECT_EQ(client().exchange(hex("02 00 4F 02 90 00 03 E6 0D"), 17).mid(5, 9), QByteArray("N468-1.00"));
}

}  // namespace
