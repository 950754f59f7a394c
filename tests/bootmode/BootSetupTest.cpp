#include "BootFixture.h"
#include "BootReplies.h"
#include "BootSetup.h"

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;
using test::LongReply;
using test::SettingsFor;
using test::SizedReply;
using test::ThreadedPeer;

// Matching: the first zero is echoed, further zeros sent meanwhile are skipped.
std::vector<ThreadedPeer::Step> Matching()
{
    return {ThreadedPeer::Answer(1, Bytes("00")), ThreadedPeer::AnswerAfter(0x00, 1, Bytes("E6"))};
}

std::vector<ThreadedPeer::Step> operator+(std::vector<ThreadedPeer::Step> a, const std::vector<ThreadedPeer::Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes after the matching zeros (one or more, depending on the echo's timing).
QString AfterZeros(const QString& sent)
{
    QString rest = sent;
    while (rest.startsWith(QStringLiteral("00 "))) {
        rest.remove(0, 3);
    }
    return rest;
}

class BootSetupTest : public test::ThreadedBootFixture {
protected:
    explicit BootSetupTest(int cpuType = kCpuRX231) : ThreadedBootFixture(cpuType) {}
    BootSetup setup{protocol, mcu, controller.Keys()};
};

class BootSetupRX630Test : public BootSetupTest {
protected:
    BootSetupRX630Test() : BootSetupTest(kCpuRX630) {}
};

TEST_F(BootSetupTest, OpeningOfTheRX231)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("46")), ThreadedPeer::Answer(10, Bytes("06")),
                                     ThreadedPeer::Answer(1, Bytes("06"))});
    ASSERT_TRUE(setup.SetupBootMode());
    // No clock-mode commands; frequency 0 and ratios 2, 1; the confirmation at the new speed.
    EXPECT_EQ(AfterZeros(Sent(20)), "55 10 04 38 61 30 32 F1 3F 07 04 80 00 00 02 02 01 31 06");
    EXPECT_EQ(speedControl.indices, QList<int>{4});
    EXPECT_EQ(peer->Connections(), 2);
    EXPECT_TRUE(controller.IsLinkOpen());
    // The forced ratios stay in the controller's settings.
    EXPECT_EQ(mcu.teibai1, 2);
    EXPECT_EQ(mcu.teibai2, 1);
    const QStringList settingLines{"SPEED :115200", "FREQ :13.56MHz", "逓倍比１ :2", "逓倍比２ :1"};
    const qsizetype at = pane.lines.indexOf(settingLines.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(pane.lines.mid(at, 4), settingLines);
}

TEST_F(BootSetupRX630Test, OpeningSelectsTheFirstClockMode)
{
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("06")),
                                     ThreadedPeer::Answer(1, SizedReply(0x31, Bytes("01 00"))),
                                     ThreadedPeer::Answer(4, Bytes("06")), ThreadedPeer::Answer(10, Bytes("06")),
                                     ThreadedPeer::Answer(1, Bytes("06"))});
    ASSERT_TRUE(setup.SetupBootMode());
    EXPECT_EQ(AfterZeros(Sent(25)), "55 10 04 37 35 30 35 1B 21 11 01 01 ED 3F 07 04 80 05 4C 02 04 02 DD 06");
    EXPECT_EQ(mcu.teibai1, 4);
    EXPECT_EQ(mcu.teibai2, 2);
}

TEST_F(BootSetupRX630Test, RateAndFrequencyFromTheSettings)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispDebugInfo, 1);
    McuSettings settings = mcu;
    settings.freq = 11.0592F;
    settings.BPSspeed = 115250;
    ApplySettings(settings);
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("06")),
                                     ThreadedPeer::Answer(1, SizedReply(0x31, Bytes("00"))),
                                     ThreadedPeer::Answer(4, Bytes("06")), ThreadedPeer::Answer(10, Bytes("06")),
                                     ThreadedPeer::Answer(1, Bytes("06"))});
    ASSERT_TRUE(setup.SetupBootMode());
    EXPECT_TRUE(AfterZeros(Sent(25)).contains(QStringLiteral("3F 07 04 80 04 51 02 04 02 ")));
    EXPECT_TRUE(pane.Contains(QStringLiteral("SPEED :115200")));
    EXPECT_TRUE(pane.Contains(QStringLiteral("FREQ :11.06MHz")));
}

TEST_F(BootSetupTest, ConfirmationUnansweredStillSucceeds)
{
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("46")), ThreadedPeer::Answer(10, Bytes("06"))});
    EXPECT_TRUE(setup.SetupBootMode());
    EXPECT_EQ(AfterZeros(Sent(20)).right(2), "06");
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(BootSetupTest, NewBitRateRefusedWritesTheSettingsAndAForcedNg)
{
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("46")), ThreadedPeer::Answer(10, Bytes("15 24"))});
    EXPECT_FALSE(setup.SetupBootMode());
    // Debug display off: only the forced line shows.
    EXPECT_EQ(pane.lines, QStringList{"NG: 新ビットレート選択"});
    EXPECT_TRUE(speedControl.indices.isEmpty());
    EXPECT_EQ(peer->Connections(), 1);
}

TEST_F(BootSetupTest, NewBitRateRefusedWithDebugDisplay)
{
    ShowDebugLinesWithoutDumps();
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("46")), ThreadedPeer::Answer(10, Bytes("15 24"))});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 24", "SPEED :115200", "FREQ :13.56MHz", "逓倍比１ :2",
                                       "逓倍比２ :1", "NG: 新ビットレート選択"}));
}

TEST_F(BootSetupTest, FailingStepsStopTheChainWithTheirLines)
{
    ShowDebugLinesWithoutDumps();
    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("15 21"))});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 21", "NG: デバイス選択"}));
    EXPECT_EQ(AfterZeros(Sent(9)), "55 10 04 38 61 30 32 F1");
}

TEST_F(BootSetupTest, MatchingFailureEndsTheOpening)
{
    ShowDebugLinesWithoutDumps();
    Connect({ThreadedPeer::Answer(1, Bytes("00")), ThreadedPeer::AnswerAfter(0x00, 1, Bytes("FF"))});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, QStringList{"NG: ビットレート合わせ込み"});
}

TEST_F(BootSetupRX630Test, ClockModeFailures)
{
    ShowDebugLinesWithoutDumps();
    // The inquiry answers the wrong code: the step fails without a line.
    Connect(Matching() +
            std::vector{ThreadedPeer::Answer(7, Bytes("06")), ThreadedPeer::Answer(1, SizedReply(0x30, Bytes("00")))});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_TRUE(pane.lines.isEmpty());

    Connect(Matching() + std::vector{ThreadedPeer::Answer(7, Bytes("06")),
                                     ThreadedPeer::Answer(1, SizedReply(0x31, Bytes("00"))),
                                     ThreadedPeer::Answer(4, Bytes("91 22"))});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 22", "NG: クロックモード選択"}));
}

// --- ID code -------------------------------------------------------------------

class CheckIdCodeTest : public test::BootFixture {
protected:
    void SetUp() override
    {
        BootFixture::SetUp();
        keys.primaryIdCode = "PRIMARY-ID-CODE1";
        keys.fallbackIdCode = "FALLBACK-IDCODE2";
    }
    ProtocolKeys keys;
    BootSetup setup{protocol, mcu, keys};
};

TEST_F(CheckIdCodeTest, PrimaryAndFallbackOrder)
{
    const QByteArray primary = IdCodePacket(std::span(reinterpret_cast<const std::uint8_t*>("PRIMARY-ID-CODE1"), 16));
    const QByteArray fallback = IdCodePacket(std::span(reinterpret_cast<const std::uint8_t*>("FALLBACK-IDCODE2"), 16));
    const struct {
        const char* name;
        int cpuType;
        bool primaryFirst;
        std::vector<const char*> replies;  // status, then one reply per ID code sent
        bool ok;
        QByteArray sent;
    } cases[] = {
        {"no protection RX231", kCpuRX231, true, {"06"}, true, Bytes("40")},
        {"no protection RX630", kCpuRX630, true, {"26"}, true, Bytes("40")},
        {"RX630 status on RX231", kCpuRX231, true, {"26"}, false, Bytes("40")},
        {"RX231 status on RX630", kCpuRX630, true, {"06"}, false, Bytes("40")},
        {"primary accepted", kCpuRX231, true, {"16", "06"}, true, Bytes("40") + primary},
        {"primary accepted RX630", kCpuRX630, true, {"16", "26"}, true, Bytes("40") + primary},
        {"fallback accepted", kCpuRX231, true, {"16", "E0 11", "06"}, true, Bytes("40") + primary + fallback},
        {"fallback first", kCpuRX630, false, {"16", "26"}, true, Bytes("40") + fallback},
        {"both refused", kCpuRX231, true, {"16", "E0 11", "E0 11"}, false, Bytes("40") + primary + fallback},
    };
    for (const auto& c : cases) {
        ApplySettings(SettingsFor(c.cpuType));
        peer.received.clear();
        pane.lines.clear();
        peer.Expect(1, Bytes(c.replies[0]));
        for (std::size_t i = 1; i < c.replies.size(); ++i) {
            peer.Expect(19, Bytes(c.replies[i]));
        }
        ShowDebugLinesWithoutDumps();
        EXPECT_EQ(setup.CheckIdCode(c.primaryFirst), c.ok) << c.name;
        EXPECT_EQ(Hex(peer.received), Hex(c.sent)) << c.name;
        EXPECT_EQ(pane.Contains(QStringLiteral("NG: ID コードチェック")), !c.ok) << c.name;
    }
}

TEST_F(CheckIdCodeTest, MissingStatusFails)
{
    ShowDebugLinesWithoutDumps();
    EXPECT_FALSE(setup.CheckIdCode(true));
    EXPECT_EQ(pane.lines, QStringList{"NG: ID コードチェック"});
}

TEST_F(CheckIdCodeTest, NgLineIsNotForced)
{
    peer.Expect(1, Bytes("26"));
    EXPECT_FALSE(setup.CheckIdCode(true));
    EXPECT_TRUE(pane.lines.isEmpty());
}

}  // namespace
}  // namespace kx4
