/*
 * Tests for EepromCommands over the scripted RW link fixture: the init, factory and scan-mode init
 * frames, block reads and writes, and the pane labels they write. A read must get a reply that
 * repeats its sub-command, selector and word count before any data is copied. Word counts that do
 * not fit the buffer are refused before anything is sent. A reply arriving after the reply
 * time-out fails the command.
 */
#include "EepromCommands.h"
#include "RwReplies.h"

#include <gtest/gtest.h>

#include <array>

namespace kx4::test {
namespace {

// The reply to a block read: length, repeated sub-command, selector and count, data.
QByteArray ReadReply(std::uint8_t status, std::uint8_t sub, std::uint8_t selector, std::uint8_t count,
                     const QByteArray& data)
{
    // The 3-byte echo plus 124 data bytes makes a 127-byte body; RwReply adds 7 bytes around it,
    // so the whole reply is 134 bytes and left(133) is one byte short.
    QByteArray body;
    body.append(static_cast<char>(sub));
    body.append(static_cast<char>(selector));
    body.append(static_cast<char>(count));
    body.append(data);
    return RwReply(status, body);
}

// The seed offsets the sequence, so two patterns or a shifted copy do not match.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return bytes;
}

using EepromCommandsTest = RwLinkFixture;

TEST_F(EepromCommandsTest, InitVariantsSendTheirFramesAndNeedAnAcceptedReply)
{
    struct Case {
        bool init;
        bool scanMode;
        const char* frame;
        const char* label;
    };
    // The byte before 0D is the low byte of the sum of every byte from 02 through 03. For example,
    // 02+00+4E+01+71+03 = 0xC5.
    const Case cases[] = {
        {true, false, "02 00 4E 01 71 03 C5 0D", "EEPROM_INIT_CMD: "},
        {true, true, "02 00 4E 02 71 01 03 C7 0D", "EEPROM_INIT_CMD: "},
        {false, false, "02 00 4E 01 6F 03 C3 0D", "EEPROM_FACT_CMD: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const QByteArray request = Bytes(c.frame);
        link.sent.clear();
        pane.lines.clear();
        link.Answer(RwReply(0x30, Bytes("71")));
        EXPECT_EQ(EepromCommands(link).InitEeprom(c.init, c.scanMode), 1);
        EXPECT_EQ(Sent(), Hex(request));
        EXPECT_EQ(pane.lines, QStringList({QString::fromLatin1(c.label), Hex(request) + QLatin1Char(' '),
                                           QStringLiteral("TX: ") + Hex(request) + QLatin1Char(' ')}));
    }

    // A status of 0x31 fails the init even though the rest of the reply is intact.
    link.Answer(RwReply(0x31, Bytes("71")));
    EXPECT_EQ(EepromCommands(link).InitEeprom(true, false), 0);
}

TEST_F(EepromCommandsTest, ReadCopiesTheDataWhenTheReplyRepeatsTheRequest)
{
    const QByteArray data = Pattern(124, 3);
    link.Answer(ReadReply(0x30, 0x83, 0x01, 0x3E, data));
    std::array<std::uint8_t, 256> destination{};
    destination.fill(0xEE);

    // 62 words are 124 bytes (count 0x3E). The frame checksum is the sum 0x218, whose low byte
    // gives 18.
    ASSERT_EQ(EepromCommands(link).ReadEeprom(0xFE, 1, destination, 62), 1);
    EXPECT_EQ(Sent(), QStringLiteral("02 00 4F 04 83 FE 01 3E 03 18 0D"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(destination.data()), 124), data);
    // Only count × 2 bytes are copied, so the 0xEE filler at byte 124 survives.
    EXPECT_EQ(destination[124], 0xEE) << "nothing past the words read is touched";
    EXPECT_EQ(pane.lines.first(), QStringLiteral("Read Factory Init Data RX: "));
    EXPECT_EQ(pane.lines.at(1), QStringLiteral("02 00 4F 04 83 FE 01 3E 03 18 0D "));
}

TEST_F(EepromCommandsTest, ReadFailsWhenTheReplyDoesNotRepeatTheRequest)
{
    struct Case {
        const char* name;
        QByteArray reply;
    };
    const QByteArray data = Pattern(124, 9);
    const Case cases[] = {
        {"count 0x3D", ReadReply(0x30, 0x83, 0x01, 0x3D, data)},
        {"sub-command", ReadReply(0x30, 0x73, 0x01, 0x3E, data)},
        {"selector", ReadReply(0x30, 0x83, 0x02, 0x3E, data)},
        {"refused", ReadReply(0x31, 0x83, 0x01, 0x3E, data)},
        {"one byte short", ReadReply(0x30, 0x83, 0x01, 0x3E, data).left(133)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 256> destination{};
        link.Answer(c.reply);
        EXPECT_EQ(EepromCommands(link).ReadEeprom(0xFF, 1, destination, 62), 0);
        // Each mismatch, and the short reply, returns 0 before anything is copied into the
        // destination.
        EXPECT_EQ(destination, (std::array<std::uint8_t, 256>{})) << "a failed read leaves the copy alone";
    }
}

TEST_F(EepromCommandsTest, ReadOfASmallBlockUsesItsOwnSubCommand)
{
    const QByteArray data = Pattern(40, 1);
    link.Answer(ReadReply(0x30, 0x70, 0x01, 20, data));
    std::array<std::uint8_t, 40> destination{};
    ASSERT_EQ(EepromCommands(link).ReadEeprom(0, 1, destination, 20), 1);
    // A 20-word read (count 0x14, 40 bytes) uses sub-command 0x70, and its frame carries no first
    // argument.
    EXPECT_EQ(Sent(), QStringLiteral("02 00 4F 03 70 01 14 03 DC 0D"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(destination.data()), 40), data);
}

TEST_F(EepromCommandsTest, WriteSendsTheSourceWordsAndNeedsAnAcceptedReply)
{
    const QByteArray source = Pattern(256, 5);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source.constData());
    const std::span<const std::uint8_t> fromByte60(bytes + 60, 196);
    link.Answer(RwReply(0x30, Bytes("83")));

    // 39 words are 78 bytes. The length byte 0x52 = 82 covers the sub-command, two arguments,
    // count and data, and 8 header bytes + 78 data + 03, checksum and 0D make 89.
    ASSERT_EQ(EepromCommands(link).WriteEeprom(2, 1, fromByte60, 39), 1);
    ASSERT_EQ(link.SentBytes().size(), 89);
    EXPECT_EQ(Hex(link.SentBytes().left(8)), QStringLiteral("02 00 4E 52 83 02 01 27"));
    EXPECT_EQ(link.SentBytes().mid(8, 78), source.mid(60, 78));
    EXPECT_EQ(pane.lines.first(), QStringLiteral("EEPROM_RDWR_CMD3 TX: "));

    link.Answer(RwReply(0x31, Bytes("83")));
    EXPECT_EQ(EepromCommands(link).WriteEeprom(0xFF, 1, fromByte60, 62), 0);
}

TEST_F(EepromCommandsTest, WordCountsThatDoNotFitAreRefusedWithoutSending)
{
    std::array<std::uint8_t, 20> small{};
    // 11 words need 22 bytes and the span holds only 20, so both calls return 0 with nothing sent.
    EXPECT_EQ(EepromCommands(link).ReadEeprom(0xFE, 1, small, 11), 0);
    EXPECT_EQ(EepromCommands(link).WriteEeprom(0xFF, 1, small, 11), 0);
    std::array<std::uint8_t, 300> large{};
    // 126 words need 252 bytes, which fit the 300-byte span, yet the call is refused, so a limit
    // on the word count applies as well.
    EXPECT_EQ(EepromCommands(link).WriteEeprom(0xFF, 1, large, 126), 0);
    EXPECT_TRUE(link.SentBytes().isEmpty());
}

TEST_F(EepromCommandsTest, ALateReplyFailsTheCommand)
{
    link.Answer({});
    // The reply is scheduled 300 ms after the reply time-out ends.
    const auto late = static_cast<std::uint32_t>((Timing().rwReply + std::chrono::milliseconds(300)).count());
    link.ArriveAt(late, RwReply(0x30, Bytes("71")));
    EXPECT_EQ(EepromCommands(link).InitEeprom(true, false), 0);
    // The fake clock stops exactly at the time-out, showing the wait gives up there instead of
    // running on.
    EXPECT_EQ(link.NowMs(), static_cast<std::uint32_t>(Timing().rwReply.count()));
    link.Advance(300);
    EXPECT_EQ(link.RxAvailable(), 8) << "the reply did arrive, too late";
}

TEST_F(EepromCommandsTest, NoLabelOrDumpWithoutTheTransmitDisplay)
{
    // With the transmit display off, a successful init writes no label or dump lines.
    test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 0);
    link.Answer(RwReply(0x30, Bytes("71")));
    ASSERT_EQ(EepromCommands(link).InitEeprom(true, false), 1);
    EXPECT_TRUE(pane.lines.isEmpty());
}

}  // namespace
}  // namespace kx4::test
