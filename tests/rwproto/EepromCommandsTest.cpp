#include "EepromCommands.h"
#include "RwReplies.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <array>

namespace kx4::test {
namespace {

// The reply to a block read: length, repeated sub-command, selector and count, data.
QByteArray ReadReply(std::uint8_t status, std::uint8_t sub, std::uint8_t selector, std::uint8_t count,
                     const QByteArray& data)
{
    QByteArray body;
    body.append(static_cast<char>(sub));
    body.append(static_cast<char>(selector));
    body.append(static_cast<char>(count));
    body.append(data);
    return RwReply(status, body);
}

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
    const Case cases[] = {
        {true, false, "02 00 4E 01 71 03 C5 0D", "EEPROM_INIT_CMD: "},
        {true, true, "02 00 4E 02 71 01 03 C7 0D", "EEPROM_INIT_CMD: "},
        {false, false, "02 00 4E 01 6F 03 C3 0D", "EEPROM_FACT_CMD: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const QByteArray request = Bytes(c.frame);
        peer.received.clear();
        pane.lines.clear();
        peer.Expect(request.size(), RwReply(0x30, Bytes("71")));
        EXPECT_EQ(EepromCommands(controller).InitEeprom(c.init, c.scanMode), 1);
        EXPECT_EQ(Hex(peer.received), Hex(request));
        EXPECT_EQ(pane.lines, QStringList({QString::fromLatin1(c.label), Hex(request) + QLatin1Char(' '),
                                           QStringLiteral("TX: ") + Hex(request) + QLatin1Char(' ')}));
    }

    peer.Expect(8, RwReply(0x31, Bytes("71")));
    EXPECT_EQ(EepromCommands(controller).InitEeprom(true, false), 0);
}

TEST_F(EepromCommandsTest, ReadCopiesTheDataWhenTheReplyRepeatsTheRequest)
{
    const QByteArray data = Pattern(124, 3);
    peer.Expect(11, ReadReply(0x30, 0x83, 0x01, 0x3E, data));
    std::array<std::uint8_t, 256> destination{};
    destination.fill(0xEE);

    ASSERT_EQ(EepromCommands(controller).ReadEeprom(0xFE, 1, destination, 62), 1);
    EXPECT_EQ(Hex(peer.received), QStringLiteral("02 00 4F 04 83 FE 01 3E 03 18 0D"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(destination.data()), 124), data);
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
        peer.Expect(11, c.reply);
        EXPECT_EQ(EepromCommands(controller).ReadEeprom(0xFF, 1, destination, 62), 0);
        EXPECT_EQ(destination, (std::array<std::uint8_t, 256>{})) << "a failed read leaves the copy alone";
    }
}

TEST_F(EepromCommandsTest, ReadOfASmallBlockUsesItsOwnSubCommand)
{
    const QByteArray data = Pattern(40, 1);
    peer.Expect(10, ReadReply(0x30, 0x70, 0x01, 20, data));
    std::array<std::uint8_t, 40> destination{};
    ASSERT_EQ(EepromCommands(controller).ReadEeprom(0, 1, destination, 20), 1);
    EXPECT_EQ(Hex(peer.received), QStringLiteral("02 00 4F 03 70 01 14 03 DC 0D"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(destination.data()), 40), data);
}

TEST_F(EepromCommandsTest, WriteSendsTheSourceWordsAndNeedsAnAcceptedReply)
{
    const QByteArray source = Pattern(256, 5);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source.constData());
    const std::span<const std::uint8_t> fromByte60(bytes + 60, 196);
    peer.Expect(89, RwReply(0x30, Bytes("83")));

    ASSERT_EQ(EepromCommands(controller).WriteEeprom(2, 1, fromByte60, 39), 1);
    ASSERT_EQ(peer.received.size(), 89);
    EXPECT_EQ(Hex(peer.received.left(8)), QStringLiteral("02 00 4E 52 83 02 01 27"));
    EXPECT_EQ(peer.received.mid(8, 78), source.mid(60, 78));
    EXPECT_EQ(pane.lines.first(), QStringLiteral("EEPROM_RDWR_CMD3 TX: "));

    peer.Expect(135, RwReply(0x31, Bytes("83")));
    EXPECT_EQ(EepromCommands(controller).WriteEeprom(0xFF, 1, fromByte60, 62), 0);
}

TEST_F(EepromCommandsTest, WordCountsThatDoNotFitAreRefusedWithoutSending)
{
    std::array<std::uint8_t, 20> small{};
    EXPECT_EQ(EepromCommands(controller).ReadEeprom(0xFE, 1, small, 11), 0);
    EXPECT_EQ(EepromCommands(controller).WriteEeprom(0xFF, 1, small, 11), 0);
    std::array<std::uint8_t, 300> large{};
    EXPECT_EQ(EepromCommands(controller).WriteEeprom(0xFF, 1, large, 126), 0);
    EXPECT_TRUE(peer.received.isEmpty());
}

TEST_F(EepromCommandsTest, ALateReplyFailsTheCommand)
{
    peer.Expect(8, {});
    QTimer::singleShot(Timing().rwReply + std::chrono::milliseconds(300), &peer,
                       [this] { peer.Send(RwReply(0x30, Bytes("71"))); });
    EXPECT_EQ(EepromCommands(controller).InitEeprom(true, false), 0);
    EXPECT_TRUE(WaitUntil([&] { return controller.RxAvailable() == 8; })) << "the reply did arrive, too late";
}

TEST_F(EepromCommandsTest, NoLabelOrDumpWithoutTheTransmitDisplay)
{
    test::SetDisplaySwitch(controller, &DisplaySwitches::fDispTxInfo, 0);
    peer.Expect(8, RwReply(0x30, Bytes("71")));
    ASSERT_EQ(EepromCommands(controller).InitEeprom(true, false), 1);
    EXPECT_TRUE(pane.lines.isEmpty());
}

}  // namespace
}  // namespace kx4::test
