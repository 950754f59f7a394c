/*
 * Tests for RwCommands: the ROM-version and model-name queries, the DousaModeSet probe, boot-mode
 * entry, and the static reply wait. These run mostly over the scripted link fixture and once over
 * a loopback TCP link. The tests pin the frames sent, how many reply bytes each command needs,
 * which results it stores in LastResult, RomVersion and ModelName, and which pane lines each
 * display switch allows.
 */
#include "RwCommands.h"
#include "RwReplies.h"

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

// Fixed request frames that the commands must send byte for byte.
const QByteArray kRomVersionRequest = Bytes("02 00 4F 02 90 00 03 E6 0D");
const QByteArray kModelNameRequest = Bytes("02 00 4F 01 93 03 E8 0D");
const QByteArray kProbeRequest = Bytes("02 00 4E 07 00 00 00 08 01 00 00 03 63 0D");

// A name reply is the sub-command followed by nine characters, so a full one is 7 + 1 + 9 = 17
// bytes.
QByteArray NameReply(std::uint8_t status, std::uint8_t sub, const QByteArray& nineCharacters)
{
    return RwReply(status, QByteArray(1, static_cast<char>(sub)) + nineCharacters);
}

class RwCommandsTest : public RwLinkFixture {
protected:
    ProtocolKeys keys;
    // rw is built after keys, so it can hold keys and read later changes to them, such as the
    // entry code.
    RwCommands rw{link, keys};
};

struct RomReplyCase {
    const char* name;
    QByteArray reply;
    int result;
    QByteArray romVersion;
};

TEST_F(RwCommandsTest, QueryRomVersionNeedsSeventeenBytesAndIgnoresTheStatus)
{
    const QByteArray full = NameReply(0x30, 0x90, "N468-2.05");
    // The refused case returns 1 with the new text, because only the length is checked here, not
    // the status byte.
    const RomReplyCase cases[] = {
        {"17 bytes", full, 1, "N468-2.05"},
        {"16 bytes", full.left(16), 0, "untouched"},
        {"refused status", NameReply(0x31, 0x90, "N468-9.99"), 1, "N468-9.99"},
        {"longer reply", full + Bytes("AA BB"), 1, "N468-2.05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sentinel and a LastResult opposite to the expected one show whether each call really
        // writes both.
        rw.RomVersion = "untouched";
        rw.LastResult = c.result == 0 ? 1 : 0;
        link.sent.clear();
        pane.lines.clear();
        link.Answer(c.reply);

        EXPECT_EQ(rw.QueryRomVersion(false), c.result);
        EXPECT_EQ(rw.LastResult, c.result);
        EXPECT_EQ(rw.RomVersion, c.romVersion);
        EXPECT_EQ(Sent(), Hex(kRomVersionRequest));
        EXPECT_EQ(pane.Contains(QStringLiteral("Time Over(10)")), c.result == 0);
    }
}

TEST_F(RwCommandsTest, QueryRomVersionLeavesTheFrameTailUnread)
{
    link.Answer(NameReply(0x30, 0x90, "N468-2.05"));
    ASSERT_EQ(rw.QueryRomVersion(false), 1);
    // The query takes 14 of the 17 bytes and leaves the 3-byte tail, starting with 03, in the
    // receive buffer.
    ASSERT_EQ(link.RxAvailable(), 3);
    EXPECT_EQ(link.ReadRxByte(), 0x03);
}

TEST_F(RwCommandsTest, QueryModelNameReadsTheNameOrTimesOutSilently)
{
    link.Answer(NameReply(0x30, 0x93, "N468     "));
    EXPECT_EQ(rw.QueryModelName(false), 1);
    EXPECT_EQ(rw.ModelName, QByteArray("N468     "));
    EXPECT_EQ(rw.LastResult, 1);
    EXPECT_EQ(Sent(), Hex(kModelNameRequest));

    pane.lines.clear();
    // A 12-byte reply is too short. ModelName keeps its previous value, and no time-out line is
    // written, only the label, dump and transmit lines.
    link.Answer(NameReply(0x30, 0x93, "N46").left(12));
    EXPECT_EQ(rw.QueryModelName(true), 0);
    EXPECT_EQ(rw.LastResult, 0);
    EXPECT_EQ(rw.ModelName, QByteArray("N468     "));
    // The model query writes no time-out line of its own.
    EXPECT_EQ(pane.lines,
              QStringList({QStringLiteral("機種名（ModelName）の取得"), QStringLiteral("02 00 4F 01 93 03 E8 0D "),
                           QStringLiteral("TX: 02 00 4F 01 93 03 E8 0D ")}));
}

TEST_F(RwCommandsTest, DousaModeSetNeedsSevenBytesWithAcceptedStatus)
{
    struct Case {
        const char* name;
        QByteArray reply;
        int result;
    };
    const QByteArray accepted = AcceptedReply();
    // The probe needs all 7 bytes and an accepted status; 0x32 is refused like 0x31.
    const Case cases[] = {
        {"accepted, 7 bytes", accepted, 1},
        {"accepted, cut to 6 bytes", accepted.left(6), 0},
        {"refused", RwReply(0x32, {}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.sent.clear();
        rw.LastResult = 7;
        link.Answer(c.reply);
        EXPECT_EQ(rw.DousaModeSet(false, 0, 0, 0x08, 0), c.result);
        EXPECT_EQ(Sent(), Hex(kProbeRequest));
        // The probe returns its result but, unlike the name queries, never stores it in
        // LastResult.
        EXPECT_EQ(rw.LastResult, 7) << "the probe leaves LastResult alone";
    }
    EXPECT_FALSE(pane.Contains(QStringLiteral("Time Over(10)")));
}

TEST_F(RwCommandsTest, WaitRwReplyTakesOnlyTheHeader)
{
    link.Answer(Bytes("02 00 30 05 11 22 33 44"));
    ASSERT_EQ(link.SendBytes(Bytes("AA BB CC")), 3);
    // WaitRwReply needs 8 bytes to be present but consumes only the 3-byte header, leaving the
    // length byte 0x05 next.
    EXPECT_EQ(RwCommands::WaitRwReply(link, 8), 1);
    ASSERT_EQ(link.RxAvailable(), 5);
    EXPECT_EQ(link.ReadRxByte(), 0x05);
    EXPECT_EQ(link.ReadRxByte(), 0x11);
}

TEST_F(RwCommandsTest, WaitRwReplyFailsOnRefusalOrTooFewBytes)
{
    link.Answer(Bytes("02 00 31 05 11 22 33 44"));
    link.SendBytes(Bytes("AA"));
    EXPECT_EQ(RwCommands::WaitRwReply(link, 8), 0);

    link.Answer(Bytes("02 00 30 05 11 22 33"));
    link.SendBytes(Bytes("AA"));
    // With 7 of 8 bytes present, the wait times out without reading anything.
    EXPECT_EQ(RwCommands::WaitRwReply(link, 8), 0);
    EXPECT_EQ(link.RxAvailable(), 7) << "a timed-out wait reads nothing";
}

struct BootEntryCase {
    const char* name;
    QByteArray reply;
    int result;
    int lastResult;
    const char* line;
};

TEST_F(RwCommandsTest, EnterBootModeReportsOneOnlyForAnAcceptedReply)
{
    const QByteArray request = Bytes("02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03 D3 0D");
    // LastResult becomes 1 whenever a full 7-byte reply arrives, refused or not. The return value
    // is 1 only when that reply is accepted.
    const BootEntryCase cases[] = {
        {"accepted", AcceptedReply(), 1, 1, "ACK Recieve"},
        {"refused", RwReply(0x31, {}), 0, 1, "Error"},
        {"no reply", {}, 0, 0, "Time Over(10)"},
        {"five bytes only", AcceptedReply().left(5), 0, 0, "Time Over(10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.sent.clear();
        pane.lines.clear();
        rw.LastResult = c.lastResult == 0 ? 1 : 0;
        link.Answer(c.reply);

        EXPECT_EQ(rw.EnterBootMode(), c.result);
        EXPECT_EQ(rw.LastResult, c.lastResult);
        EXPECT_EQ(Sent(), Hex(request));
        EXPECT_EQ(pane.lines,
                  QStringList({QStringLiteral("ST_PROG_MODE: "), Hex(request) + QLatin1Char(' '),
                               QStringLiteral("TX: ") + Hex(request) + QLatin1Char(' '), QString::fromLatin1(c.line)}));
    }
}

TEST_F(RwCommandsTest, EnterBootModeSendsTheEntryCodeOfTheSettings)
{
    // The entry code is sent as its ASCII bytes 0x31–0x39 after sub-command 9B, so the length byte
    // is 0x0A.
    keys.entryCode = "123456789";
    link.Answer(AcceptedReply());
    EXPECT_EQ(rw.EnterBootMode(), 1);
    EXPECT_EQ(Sent(), QStringLiteral("02 00 4E 0A 9B 31 32 33 34 35 36 37 38 39 03 D5 0D"));
}

TEST_F(RwCommandsTest, OnlyForcedLinesAppearWithoutTheDebugDisplay)
{
    // Debug display off and transmit display on: only lines the command forces out appear, which
    // is shown by comparing true and false for the same query.
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispDebugInfo, 0);
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 1);

    link.Answer(NameReply(0x30, 0x93, "N468     "));
    ASSERT_EQ(rw.QueryModelName(true), 1);
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("Module : N468     ")}));

    pane.lines.clear();
    link.Answer(NameReply(0x30, 0x90, "N468-2.05"));
    ASSERT_EQ(rw.QueryRomVersion(false), 1);
    // Without the force flag, the ROM query shows only the transmit dump. With it, the ROM Version
    // line is added.
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("02 00 4F 02 90 00 03 E6 0D ")}));

    pane.lines.clear();
    link.Answer(NameReply(0x30, 0x90, "N468-2.05"));
    ASSERT_EQ(rw.QueryRomVersion(true), 1);
    EXPECT_EQ(pane.lines,
              QStringList({QStringLiteral("02 00 4F 02 90 00 03 E6 0D "), QStringLiteral("ROM Version : N468-2.05")}));

    pane.lines.clear();
    link.Answer(AcceptedReply());
    ASSERT_EQ(rw.DousaModeSet(false, 0, 0, 0x08, 0), 1);
    EXPECT_TRUE(pane.lines.isEmpty());
}

TEST_F(RwCommandsTest, DebugDisplayShowsLabelDumpAndTransmitLine)
{
    link.Answer(AcceptedReply());
    ASSERT_EQ(rw.DousaModeSet(false, 0, 0, 0x08, 0), 1);
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("DousaModeSet: "),
                                       QStringLiteral("02 00 4E 07 00 00 00 08 01 00 00 03 63 0D "),
                                       QStringLiteral("TX: 02 00 4E 07 00 00 00 08 01 00 00 03 63 0D ")}));

    pane.lines.clear();
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 0);
    link.Answer(NameReply(0x30, 0x90, "N468-2.05"));
    ASSERT_EQ(rw.QueryRomVersion(true), 1);
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("ROM Version : N468-2.05")}));
}

TEST_F(RwCommandsTest, NameTextEndsAtTheFirstNul)
{
    // The model name keeps all nine bytes, but the Module line stops at the first NUL.
    link.Answer(NameReply(0x30, 0x93, QByteArray("N4\0xxxxxx", 9)));
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 0);
    ASSERT_EQ(rw.QueryModelName(true), 1);
    EXPECT_EQ(rw.ModelName, QByteArray("N4\0xxxxxx", 9));
    EXPECT_EQ(pane.lines, QStringList({QStringLiteral("Module : N4")}));
}

TEST_F(RwCommandsTest, ALateReplyDoesNotCountAndIsDroppedByTheNextRequest)
{
    link.Answer({});
    const auto late = static_cast<std::uint32_t>((Timing().rwReply + std::chrono::milliseconds(300)).count());
    // The late probe reply lands after the wait has given up, leaving 7 stale bytes pending.
    link.ArriveAt(late, AcceptedReply());
    EXPECT_EQ(rw.DousaModeSet(false, 0, 0, 0x08, 0), 0);
    EXPECT_EQ(link.NowMs(), static_cast<std::uint32_t>(Timing().rwReply.count()));
    link.Advance(300);
    ASSERT_EQ(link.RxAvailable(), 7);

    // The next request discards the stale bytes, so the ROM query reads its own reply and not the
    // leftover probe answer.
    link.Answer(NameReply(0x30, 0x90, "N468-2.05"));
    ASSERT_EQ(rw.QueryRomVersion(false), 1);
    EXPECT_EQ(rw.RomVersion, QByteArray("N468-2.05"));
}

// The controller refuses to send on a link the device server closed: over loopback.
TEST_F(RwCommandsTest, ACommandOnAClosedLinkSendsNothingAndTimesOut)
{
    LoopbackRwLink loopback;
    ASSERT_TRUE(loopback.Open());
    RwCommands overLoopback{loopback.controller, keys};
    // The peer closes its side, and the controller must notice the drop before the query is made.
    loopback.peer.CloseClient();
    ASSERT_TRUE(WaitUntil([&] { return !loopback.controller.IsLinkOpen(); }));
    loopback.peer.received.clear();
    // LastResult is preset to 1 so that the 0 after the refused send is seen to be written.
    overLoopback.LastResult = 1;
    EXPECT_EQ(overLoopback.QueryRomVersion(false), 0);
    EXPECT_EQ(overLoopback.LastResult, 0);
    EXPECT_TRUE(loopback.peer.received.isEmpty());
    EXPECT_TRUE(loopback.pane.Contains(QStringLiteral("Time Over(10)")));
}

}  // namespace
}  // namespace kx4::test
