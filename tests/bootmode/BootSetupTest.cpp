/*
 * Drives BootSetup's boot-mode opening and ID-code check against the fixture's scripted link,
 * which hands out the queued answers in order, one per send, and records every byte sent. Each
 * test queues its answers first and then runs the step. It then compares the hex of all sent
 * bytes, the link's speed changes and connection count, and the log pane's lines. The debug
 * display is off unless a test turns it on, and that decides whether the error, setting and NG
 * lines appear. The RX630 fixture differs only in the CPU type handed to BootFixture, which brings
 * the clock-mode exchange into the opening.
 */
#include "BootFixture.h"
#include "BootReplies.h"
#include "BootSetup.h"

#include <initializer_list>

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;
using test::SettingsFor;
using test::SizedReply;

class BootSetupTest : public test::BootFixture {
protected:
    // The CPU type picks which opening sequence SetupBootMode runs; RX231 is the default, and
    // BootSetupRX630Test overrides it.
    explicit BootSetupTest(int cpuType = kCpuRX231) : BootFixture(cpuType) {}

    // Bit-rate matching: the first zero is echoed, the confirmation request answered with `confirmation`.
    void ScriptMatching(const char* confirmation = "E6")
    {
        // These two answers cover the first two sends of the opening, so every later ScriptAnswers
        // entry lines up with the step after matching.
        link.Answer(Bytes("00"));
        link.Answer(Bytes(confirmation));
    }
    // The answers to the following sends, one each.
    void ScriptAnswers(std::initializer_list<QByteArray> answers)
    {
        for (const QByteArray& answer : answers) {
            link.Answer(answer);
        }
    }

    // Declared before setup, so keys is constructed first; members are built in declaration order
    // and setup is given keys in its initializer.
    ProtocolKeys keys;
    BootSetup setup{protocol, mcu, keys};
};

class BootSetupRX630Test : public BootSetupTest {
protected:
    BootSetupRX630Test() : BootSetupTest(kCpuRX630) {}
};

TEST_F(BootSetupTest, OpeningOfTheRX231)
{
    ShowDebugLines();
    ScriptMatching();
    // Answers in order for device selection, new bit rate and the confirmation at the new speed.
    ScriptAnswers({Bytes("46"), Bytes("06"), Bytes("06")});
    ASSERT_TRUE(setup.SetupBootMode());
    // No clock-mode commands; frequency 0 and ratios 2, 1; the confirmation at the new speed.
    EXPECT_EQ(Sent(), "00 55 10 04 38 61 30 32 F1 3F 07 04 80 00 00 02 02 01 31 06");
    // A single speed change, to index 4, followed by a reconnect, which gives two connections in
    // all.
    EXPECT_EQ(link.speeds, QList<int>{4});
    EXPECT_EQ(link.Connections(), 2);
    EXPECT_TRUE(link.IsLinkOpen());
    // The forced ratios stay in the MCU settings.
    EXPECT_EQ(mcu.teibai1, 2);
    EXPECT_EQ(mcu.teibai2, 1);
    const QStringList settingLines{"SPEED :115200", "FREQ :13.56MHz", "逓倍比１ :2", "逓倍比２ :1"};
    // The setting lines are looked up as one block wherever they begin, because debug lines come
    // before them.
    const qsizetype at = pane.lines.indexOf(settingLines.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(pane.lines.mid(at, 4), settingLines);
}

TEST_F(BootSetupRX630Test, OpeningSelectsTheFirstClockMode)
{
    ScriptMatching();
    // The RX630 adds a clock-mode inquiry, whose sized reply must carry code 0x31, and a
    // clock-mode selection before the bit-rate steps.
    ScriptAnswers({Bytes("06"), SizedReply(0x31, Bytes("01 00")), Bytes("06"), Bytes("06"), Bytes("06")});
    ASSERT_TRUE(setup.SetupBootMode());
    EXPECT_EQ(Sent(), "00 55 10 04 37 35 30 35 1B 21 11 01 01 ED 3F 07 04 80 05 4C 02 04 02 DD 06");
    // The ratios 4 and 2 match the bytes after the frequency in the sent stream, as 2 and 1 do for
    // the RX231.
    EXPECT_EQ(mcu.teibai1, 4);
    EXPECT_EQ(mcu.teibai2, 2);
}

TEST_F(BootSetupRX630Test, RateAndFrequencyFromTheSettings)
{
    ShowDebugLines();
    McuSettings settings = mcu;
    settings.freq = 11.0592F;
    settings.BPSspeed = 115250;
    // A requested 115250 bit/s is shown as 115200 in the SPEED line below.
    ApplySettings(settings);
    ScriptMatching();
    ScriptAnswers({Bytes("06"), SizedReply(0x31, Bytes("00")), Bytes("06"), Bytes("06"), Bytes("06")});
    ASSERT_TRUE(setup.SetupBootMode());
    // The frequency field reads 04 51 = 1105 here, against 05 4C = 1356 for the 13.56 MHz default;
    // 11.0592 gives 1105, cut rather than rounded to 1106.
    EXPECT_TRUE(Sent().contains(QStringLiteral("3F 07 04 80 04 51 02 04 02 ")));
    EXPECT_TRUE(pane.Contains(QStringLiteral("SPEED :115200")));
    EXPECT_TRUE(pane.Contains(QStringLiteral("FREQ :11.06MHz")));
}

TEST_F(BootSetupTest, ConfirmationUnansweredStillSucceeds)
{
    ScriptMatching();
    // No third answer is queued, so the confirmation at the new speed goes unanswered, yet the
    // opening still reports success and logs nothing.
    ScriptAnswers({Bytes("46"), Bytes("06")});
    EXPECT_TRUE(setup.SetupBootMode());
    EXPECT_EQ(Sent().right(2), "06");
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(BootSetupTest, NewBitRateRefusedWritesTheSettingsAndAForcedNg)
{
    ScriptMatching();
    // The new bit rate is refused with error 24, which stops the chain before any speed change.
    ScriptAnswers({Bytes("46"), Bytes("15 24")});
    EXPECT_FALSE(setup.SetupBootMode());
    // Debug display off: only the forced line shows.
    EXPECT_EQ(pane.lines, QStringList{"NG: 新ビットレート選択"});
    // No speed change and no reconnect follow the refusal, so the link keeps its first connection.
    EXPECT_TRUE(link.speeds.isEmpty());
    EXPECT_EQ(link.Connections(), 1);
}

TEST_F(BootSetupTest, NewBitRateRefusedWithDebugDisplay)
{
    ShowDebugLinesWithoutDumps();
    ScriptMatching();
    ScriptAnswers({Bytes("46"), Bytes("15 24")});
    EXPECT_FALSE(setup.SetupBootMode());
    // With the debug display on, the error code and the settings in force come before the NG line.
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 24", "SPEED :115200", "FREQ :13.56MHz", "逓倍比１ :2",
                                       "逓倍比２ :1", "NG: 新ビットレート選択"}));
}

TEST_F(BootSetupTest, FailingStepsStopTheChainWithTheirLines)
{
    ShowDebugLinesWithoutDumps();
    ScriptMatching();
    ScriptAnswers({Bytes("15 21")});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 21", "NG: デバイス選択"}));
    // The sent bytes end with the device-selection packet, showing that no later step ran.
    EXPECT_EQ(Sent(), "00 55 10 04 38 61 30 32 F1");
}

TEST_F(BootSetupTest, MatchingFailureEndsTheOpening)
{
    ShowDebugLinesWithoutDumps();
    // Any confirmation answer other than E6 fails matching, and the chain ends there.
    ScriptMatching("FF");
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, QStringList{"NG: ビットレート合わせ込み"});
}

TEST_F(BootSetupRX630Test, ClockModeFailures)
{
    ShowDebugLinesWithoutDumps();
    // The inquiry answers the wrong code: the step fails without a line.
    ScriptMatching();
    // A sized reply with the wrong code fails the inquiry step silently, even with debug lines on.
    ScriptAnswers({Bytes("06"), SizedReply(0x30, Bytes("00"))});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_TRUE(pane.lines.isEmpty());

    // The fixture's link and pane are reused; the pane is still empty from the first run, so the
    // expected list below is exact.
    ScriptMatching();
    // This time the inquiry passes and the clock-mode selection is refused with error 22.
    ScriptAnswers({Bytes("06"), SizedReply(0x31, Bytes("00")), Bytes("91 22")});
    EXPECT_FALSE(setup.SetupBootMode());
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 22", "NG: クロックモード選択"}));
}

// --- ID code -------------------------------------------------------------------

class CheckIdCodeTest : public test::BootFixture {
protected:
    void SetUp() override
    {
        // Both codes are 16 bytes, the length IdCodePacket takes below.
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
        // The first status reply decides the path: a plain status for the CPU type succeeds at
        // once, while 16 asks for ID codes, each answered in turn.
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
    // One fixture serves every case, so the settings, the sent bytes and the pane are reset before
    // each case's answers are queued.
    for (const auto& c : cases) {
        ApplySettings(SettingsFor(c.cpuType));
        link.sent.clear();
        pane.lines.clear();
        link.Answer(Bytes(c.replies[0]));
        for (std::size_t i = 1; i < c.replies.size(); ++i) {
            link.Answer(Bytes(c.replies[i]));
        }
        ShowDebugLinesWithoutDumps();
        EXPECT_EQ(setup.CheckIdCode(c.primaryFirst), c.ok) << c.name;
        // The expected bytes are the status request 40 followed by the packets sent, which pins
        // both which codes went out and in what order.
        EXPECT_EQ(Sent(), Hex(c.sent)) << c.name;
        EXPECT_EQ(pane.Contains(QStringLiteral("NG: ID コードチェック")), !c.ok) << c.name;
    }
}

TEST_F(CheckIdCodeTest, MissingStatusFails)
{
    ShowDebugLinesWithoutDumps();
    // No answer is queued, so the status inquiry gets nothing and the check fails.
    EXPECT_FALSE(setup.CheckIdCode(true));
    EXPECT_EQ(pane.lines, QStringList{"NG: ID コードチェック"});
}

TEST_F(CheckIdCodeTest, NgLineIsNotForced)
{
    link.Answer(Bytes("26"));
    // A status meant for the other CPU type fails, and with the debug display off the NG line does
    // not show, unlike the forced bit-rate NG.
    EXPECT_FALSE(setup.CheckIdCode(true));
    EXPECT_TRUE(pane.lines.isEmpty());
}

}  // namespace
}  // namespace kx4
