// ID-code protection: the transition asks for the code with 0x16; the tool's primary code and its
// fallback, right or wrong, per MCU reply convention.
#include "SimTestSupport.h"

using namespace kx4simtest;

namespace {

// Two 16-byte codes; the tool tries the primary first and the fallback only after a refusal.
const QByteArray kPrimary = "QW7ZP2MX9KL4TB8N";
const QByteArray kFallback = "HC3VD6RJ5YG1FE0S";

// The reply fields are hex text. A third character means a two-byte error pair; otherwise a single
// status byte is awaited.
struct IdCase {
    const char *name;
    Mcu mcu;
    QByteArray required;   // empty: no protection
    QByteArray firstSent;  // the tool sends the primary first
    const char *firstReply;
    const char *secondReply;  // after the fallback; nullptr: not sent
    bool unlocks;             // program/erase commands accepted at the end
};

// Google Test uses this to show a failing parameter by its name instead of its raw bytes.
void PrintTo(const IdCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdCodeTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdCodeTest, TransitionAndCodes)
{
    const IdCase &c = GetParam();
    DeviceConfig config = testConfig(c.mcu);
    config.idCode = c.required;
    SimulatedDevice device(config);
    ASSERT_TRUE(device.start());
    HostSession session(device);
    ASSERT_TRUE(session.client().connectTo(device));
    ASSERT_NO_FATAL_FAILURE(session.openBootMode(c.mcu));

    // The chips acknowledge differently: an RX231 answers 06, the other chips 26.
    const QString ok = c.mcu == Mcu::RX231 ? QStringLiteral("06") : QStringLiteral("26");
    const QByteArray status = session.bootCommand(hex("40"), 1);
    if (c.required.isEmpty()) {
        EXPECT_EQ(dump(status), ok);
        // 0x3F is the status when program/erase commands end up accepted, and 0x1F when they do
        // not.
        EXPECT_EQ(device.snapshot().bootStatus, c.unlocks ? 0x3F : 0x1F);
        return;
    }
    // With a code configured, status 0x16 asks for it, and a program/erase command such as 0x48 is
    // refused until the code matches.
    EXPECT_EQ(dump(status), QStringLiteral("16"));
    EXPECT_EQ(dump(session.bootCommand(hex("48"), 2)), QStringLiteral("C8 80")) << "locked until the code";

    const QByteArray first = bootPacket(0x60, c.firstSent);
    // 19 bytes: 0x60, a length byte, the 16 code bytes and the sum.
    ASSERT_EQ(first.size(), 19);
    // For "06" or "26", firstReply[2] is the terminating zero, so one byte is awaited; for "E0 61"
    // it is a space, so two are.
    EXPECT_EQ(dump(session.bootCommand(first, c.firstReply[2] ? 2 : 1)), QString::fromLatin1(c.firstReply));
    if (c.secondReply) {
        const QByteArray second = bootPacket(0x60, kFallback);
        EXPECT_EQ(dump(session.bootCommand(second, c.secondReply[2] ? 2 : 1)), QString::fromLatin1(c.secondReply));
    }
    EXPECT_EQ(device.snapshot().bootStatus, c.unlocks ? 0x3F : 0x1F);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdCodeTest,
    ::testing::Values(IdCase{"Rx231Unprotected", Mcu::RX231, {}, {}, "", nullptr, true},
                      IdCase{"Rx630Unprotected", Mcu::RX630, {}, {}, "", nullptr, true},
                      IdCase{"Rx231PrimaryRight", Mcu::RX231, kPrimary, kPrimary, "06", nullptr, true},
                      IdCase{"Rx630PrimaryRight", Mcu::RX630, kPrimary, kPrimary, "26", nullptr, true},
                      IdCase{"Rx231FallbackRight", Mcu::RX231, kFallback, kPrimary, "E0 61", "06", true},
                      IdCase{"Rx63tFallbackRight", Mcu::RX63T, kFallback, kPrimary, "E0 61", "26", true},
                      IdCase{"Rx630NeitherRight", Mcu::RX630, QByteArray(16, 'Z'), kPrimary, "E0 61", "E0 61", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Format errors get their own codes and do not stop the correct code from unlocking afterwards.
TEST(IdCodeFormatTest, WrongSizeAndChecksumAreRefused)
{
    DeviceConfig config = testConfig(Mcu::RX231);
    config.idCode = kPrimary;
    SimulatedDevice device(config);
    ASSERT_TRUE(device.start());
    HostSession session(device);
    ASSERT_TRUE(session.client().connectTo(device));
    ASSERT_NO_FATAL_FAILURE(session.openBootMode(Mcu::RX231));
    ASSERT_EQ(dump(session.bootCommand(hex("40"), 1)), QStringLiteral("16"));
    EXPECT_EQ(dump(session.bootCommand(bootPacket(0x60, kPrimary.left(15)), 2)), QStringLiteral("E0 2B"));
    QByteArray badSum = bootPacket(0x60, kPrimary);
    // Adding one to the sum byte breaks only the checksum; the code itself is right.
    badSum[18] = static_cast<char>(badSum[18] + 1);
    EXPECT_EQ(dump(session.bootCommand(badSum, 2)), QStringLiteral("E0 11"));
    // The manual menu's all-FF code: 60 10, sixteen FF, A0.
    const QByteArray allFf = hex("60 10") + QByteArray(16, '\xFF') + hex("A0");
    EXPECT_EQ(allFf, bootPacket(0x60, QByteArray(16, '\xFF')));
    EXPECT_EQ(dump(session.bootCommand(allFf, 2)), QStringLiteral("E0 61"));
    EXPECT_EQ(dump(session.bootCommand(bootPacket(0x60, kPrimary), 1)), QStringLiteral("06"));
}

}  // namespace
