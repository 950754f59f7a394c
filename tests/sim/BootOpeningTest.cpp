// Boot program opening per MCU: bit-rate matching, device / clock mode / bit rate selection with the
// switch-over and confirmation at the new speed, the program/erase transition, inquiries and status,
// and the negative replies of a strict boot program.
#include "SimTestSupport.h"

using namespace kx4simtest;

namespace {

// Each test starts connected but before the R/W boot-mode request, so it drives the opening itself
// step by step.
class BootOpeningTest : public ::testing::TestWithParam<Mcu> {
protected:
    void SetUp() override
    {
        device = std::make_unique<SimulatedDevice>(testConfig(GetParam()));
        ASSERT_TRUE(device->start());
        session = std::make_unique<HostSession>(*device);
        ASSERT_TRUE(session->client().connectTo(*device));
    }
    RawClient &client() { return session->client(); }
    // The request is hex text, and the reply comes back as hex text of exactly replyBytes.
    QString ask(const char *request, int replyBytes) { return dump(client().exchange(hex(request), replyBytes)); }
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<HostSession> session;
};

TEST_P(BootOpeningTest, FullOpeningReachesTheProgramEraseState)
{
    ASSERT_NO_FATAL_FAILURE(session->toProgramEraseState(GetParam()));
    const kx4sim::Snapshot s = device->snapshot();
    EXPECT_EQ(s.mode, kx4sim::DeviceMode::Boot);
    EXPECT_EQ(s.bootStatus, 0x3F);
    // Both sides end at 115200 only after the bit-rate switch and its confirmation at the new
    // speed.
    EXPECT_EQ(s.deviceBaud, 115200);
    EXPECT_EQ(s.serverBaud, 115200);
    EXPECT_EQ(ask("4F", 5), QStringLiteral("5F 02 3F 00 60"));
}

TEST_P(BootOpeningTest, StatusInquiryFollowsEachState)
{
    const Mcu mcu = GetParam();
    ASSERT_NO_FATAL_FAILURE(session->enterProgramMode());
    ASSERT_NO_FATAL_FAILURE(session->matchBitRate());
    // The status is 0x11 once the bit rate is matched, 0x12 after device selection and 0x13 after
    // clock mode. The RX231 goes from selection straight to 0x13.
    EXPECT_EQ(ask("4F", 5), dump(bootPacket(0x5F, hex("11 00"))));
    // Device selection is 10, length 04, four ASCII code bytes, then a sum that brings the total
    // to 0x200 (10+04+38+61+30+32+F1).
    const char *select = mcu == Mcu::RX231   ? "10 04 38 61 30 32 F1"
                         : mcu == Mcu::RX630 ? "10 04 37 35 30 35 1B"
                                             : "10 04 37 6E 30 35 E2";
    // Only the length is checked, since the RX231 answers 0x46 here and the others answer 0x06.
    ASSERT_EQ(client().exchange(hex(select), 1).size(), 1);
    if (mcu != Mcu::RX231) {
        EXPECT_EQ(ask("4F", 5), dump(bootPacket(0x5F, hex("12 00"))));
        EXPECT_EQ(ask("11 01 00 EE", 1), QStringLiteral("06"));
    }
    EXPECT_EQ(ask("4F", 5), dump(bootPacket(0x5F, hex("13 00"))));
}

TEST_P(BootOpeningTest, WrongDeviceCodeAndBadChecksumAreRefusedWithTheirErrorCodes)
{
    ASSERT_NO_FATAL_FAILURE(session->enterProgramMode());
    ASSERT_NO_FATAL_FAILURE(session->matchBitRate());
    // The code of another chip of the three.
    const char *other = GetParam() == Mcu::RX231 ? "10 04 37 35 30 35 1B" : "10 04 38 61 30 32 F1";
    // A code that is not this chip's is refused with 90 21, and the status keeps 0x11 with error
    // 21.
    EXPECT_EQ(ask(other, 2), QStringLiteral("90 21"));
    EXPECT_EQ(ask("4F", 5), dump(bootPacket(0x5F, hex("11 21")))) << "the status keeps the error";
    // This differs from the good RX231 selection only in its sum byte, and every chip refuses it
    // with error 11.
    EXPECT_EQ(ask("10 04 38 61 30 32 F2", 2), QStringLiteral("90 11"));
    EXPECT_EQ(ask("48", 2), QStringLiteral("C8 80")) << "erase selection before the transition";
    EXPECT_EQ(ask("9F", 2), QStringLiteral("80 80")) << "a refused 9F never starts with 9F";
    EXPECT_EQ(device->snapshot().bootStatus, 0x11);
}

TEST_P(BootOpeningTest, MatchingIgnoresGarbleAndAnswersFFToAWrongSyncByte)
{
    // The same boot-mode entry frame that EnterBootModeFrame("408351976") builds in the R/W tests;
    // its 8-byte reply comes at 115200.
    const QByteArray entry = hex("02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03 D3 0D");
    ASSERT_EQ(client().exchange(entry, 8).size(), 8);
    // Still at 115200 towards a boot program listening at 19200: the zeros arrive garbled.
    client().send(hex("00 00 00"));
    EXPECT_TRUE(client().readFor(150).isEmpty());
    ASSERT_NO_FATAL_FAILURE(session->reconnectAt(19200));
    EXPECT_EQ(ask("00", 1), QStringLiteral("00"));
    EXPECT_EQ(ask("00", 1), QStringLiteral("00")) << "every zero is answered until the 0x55";
    // A byte that is neither 00 nor 55 during matching is answered FF.
    EXPECT_EQ(ask("AA", 1), QStringLiteral("FF"));
    client().send(hex("55"));
    EXPECT_TRUE(client().readFor(150).isEmpty()) << "matching starts over with zeros";
    ASSERT_NO_FATAL_FAILURE(session->matchBitRate());
}

TEST_P(BootOpeningTest, ConfirmationCountsOnlyAtTheNewSpeed)
{
    const Mcu mcu = GetParam();
    ASSERT_NO_FATAL_FAILURE(session->enterProgramMode());
    ASSERT_NO_FATAL_FAILURE(session->matchBitRate());
    if (mcu == Mcu::RX231) {
        ASSERT_EQ(ask("10 04 38 61 30 32 F1", 1), QStringLiteral("46"));
        // The RX231 answers its selection with 0x46 and takes no clock mode step.
        ASSERT_EQ(ask("3F 07 04 80 00 00 02 02 01 31", 1), QStringLiteral("06"));
    } else {
        ASSERT_EQ(ask(mcu == Mcu::RX630 ? "10 04 37 35 30 35 1B" : "10 04 37 6E 30 35 E2", 1), QStringLiteral("06"));
        ASSERT_EQ(ask("11 01 00 EE", 1), QStringLiteral("06"));
        // The bit-rate body: 0x0480 = 1152 is 115200 bit/s and 0x054C = 1356 is a 13.56 MHz input,
        // followed by two clocks with ratios 4 and 2 (54.24 and 27.12 MHz).
        ASSERT_EQ(ask("3F 07 04 80 05 4C 02 04 02 DD", 1), QStringLiteral("06"));
    }
    // The device already runs at 115200 once it has acknowledged, while the server link is still
    // at 19200.
    EXPECT_EQ(device->snapshot().deviceBaud, 115200);
    client().send(hex("06"));  // still at 19200 on the device server
    EXPECT_TRUE(client().readFor(150).isEmpty());
    // The garbled 06 leaves the status at 0x13; only a 06 that arrives at the new speed moves it
    // to 0x1F.
    EXPECT_EQ(device->snapshot().bootStatus, 0x13);
    ASSERT_NO_FATAL_FAILURE(session->reconnectAt(115200));
    EXPECT_EQ(ask("06", 1), QStringLiteral("06"));
    EXPECT_EQ(device->snapshot().bootStatus, 0x1F);
}

TEST_P(BootOpeningTest, InquiriesReportTheChip)
{
    const Mcu mcu = GetParam();
    ASSERT_NO_FATAL_FAILURE(session->enterProgramMode());
    ASSERT_NO_FATAL_FAILURE(session->matchBitRate());
    // The device code as ASCII, the same four bytes as in the selection packet.
    const QByteArray code = mcu == Mcu::RX231 ? "8a02" : mcu == Mcu::RX630 ? "7505" : "7n05";
    QByteArray devices = client().exchange(hex("20"), 2);
    ASSERT_EQ(devices.size(), 2);
    // The second byte is the data length, read as quint8 so that lengths above 127 stay positive;
    // the extra byte read is the sum.
    devices += client().read(static_cast<quint8>(devices[1]) + 1);
    EXPECT_EQ(static_cast<quint8>(devices[0]), 0x30);
    EXPECT_EQ(devices[2], '\x01') << "one device";
    EXPECT_EQ(devices.mid(4, 4), code);
    EXPECT_EQ(bootSum(devices.left(devices.size() - 1)), static_cast<quint8>(devices.back()));

    // One area from FFFC0000 to FFFFFFFF, which a 0x40000-byte flash covers exactly.
    EXPECT_EQ(ask("25", 12), dump(bootPacket(0x35, hex("01 FF FC 00 00 FF FF FF FF"))));
    EXPECT_EQ(ask("27", 5), QStringLiteral("37 02 01 00 C6"));
    EXPECT_EQ(ask("2A", 4), QStringLiteral("3A 01 21 A4"));
    if (mcu == Mcu::RX231) {
        // The RX231 reports no area for 24 (count 00); the others report one area, FF7FC000 to
        // FF7FFFFF.
        EXPECT_EQ(ask("24", 4), dump(bootPacket(0x34, hex("00"))));
        EXPECT_EQ(ask("2B", 12), dump(bootPacket(0x3B, hex("01 00 10 00 00 00 10 1F FF"))));
    } else {
        EXPECT_EQ(ask("24", 12), dump(bootPacket(0x34, hex("01 FF 7F C0 00 FF 7F FF FF"))));
        EXPECT_EQ(ask("22", 14), dump(bootPacket(0x32, hex("02 04 01 02 04 08 04 01 02 04 08"))));
        EXPECT_EQ(ask("23", 12), dump(bootPacket(0x33, hex("02 03 20 27 10 03 20 13 88"))));
    }
    // Every chip refuses 28 with error 80.
    EXPECT_EQ(ask("28", 2), QStringLiteral("A8 80"));
}

// Test names come from mcuName, so each MCU shows as its own instance.
INSTANTIATE_TEST_SUITE_P(AllMcus, BootOpeningTest, ::testing::Values(Mcu::RX231, Mcu::RX630, Mcu::RX63T),
                         [](const auto &info) { return kx4sim::mcuName(info.param).toStdString(); });

// New-bit-rate parameters an RX630 refuses: each with its error code.
TEST(BootBitRateTest, Rx630RefusesImpossibleRatesFrequenciesAndRatios)
{
    struct Case {
        QByteArray data;
        const char *reply;
    };
    // Each body is 0x3F new-bit-rate data. The refusal is 0xBF plus a code naming the failed
    // parameter: 24 for the bit rate, 25 for the input frequency, 26 for a ratio or the clock
    // count, 27 for a resulting clock.
    const Case cases[] = {
        {hex("04 7F 05 4C 02 04 02"), "BF 24"},  // 115100 bit/s
        {hex("04 80 02 00 02 04 02"), "BF 25"},  // 5.12 MHz input
        {hex("04 80 05 4C 02 03 02"), "BF 26"},  // ratio 3
        {hex("04 80 05 4C 03 04 02"), "BF 26"},  // three clocks
        {hex("04 80 05 4C 02 08 02"), "BF 27"},  // 108.48 MHz system clock
        {hex("04 80 05 4C 02 04 08"), "BF 27"},  // 108.48 MHz peripheral clock
    };
    SimulatedDevice device(testConfig(Mcu::RX630));
    ASSERT_TRUE(device.start());
    HostSession session(device);
    ASSERT_TRUE(session.client().connectTo(device));
    ASSERT_NO_FATAL_FAILURE(session.enterProgramMode());
    ASSERT_NO_FATAL_FAILURE(session.matchBitRate());
    ASSERT_EQ(dump(session.client().exchange(hex("10 04 37 35 30 35 1B"), 1)), QStringLiteral("06"));
    // Clock mode 1 is refused with 91 22 before mode 0 is taken.
    ASSERT_EQ(dump(session.client().exchange(hex("11 01 01 ED"), 2)), QStringLiteral("91 22"));
    ASSERT_EQ(dump(session.client().exchange(hex("11 01 00 EE"), 1)), QStringLiteral("06"));
    for (const Case &c : cases)
        EXPECT_EQ(dump(session.client().exchange(bootPacket(0x3F, c.data), 2)), QString::fromLatin1(c.reply))
            << dump(c.data);
    EXPECT_EQ(device.snapshot().deviceBaud, 19200) << "a refused rate leaves the speed alone";
    // 9600 .. 57600 are selectable too; the switch follows the acknowledgement.
    EXPECT_EQ(dump(session.client().exchange(bootPacket(0x3F, hex("02 40 05 4C 02 04 02")), 1)), QStringLiteral("06"));
    // 0x0240 = 576 hundreds of bit/s, so 57600.
    EXPECT_EQ(device.snapshot().deviceBaud, 57600);
}

}  // namespace
