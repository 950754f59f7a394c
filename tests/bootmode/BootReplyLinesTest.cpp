/*
 * Checks the text helpers and the decoders that turn boot-program replies into display lines. Each
 * decoder test builds its reply with Reply, which wraps the data bytes in the code, size and
 * checksum framing that the protocol hands on. It then compares the decoder's whole line list, so
 * both the content and the order of the lines are fixed. Table-driven cases run in loops and
 * stream their code or input into the failure message, so a failing row names itself.
 */
#include "BootProtocol.h"
#include "BootReplies.h"
#include "BootReplyLines.h"
#include "BootTexts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kx4 {
namespace {

// Frames data as code, one-byte size, data and checksum inside a BootBuffer, the form the decoders
// read, so each test lists only the data bytes.
BootBuffer Reply(std::uint8_t code, const QByteArray& data)
{
    return test::SizedReplyBuffer(code, data);
}

// Hex-string form of Reply, for the short fixed replies in the tables below.
BootBuffer Reply(std::uint8_t code, const char* hexData)
{
    return Reply(code, test::Bytes(hexData));
}

TEST(BootTextsTest, ErrorCodeTexts)
{
    // Includes two unlisted codes, 0x12 and 0x81, which pin the fallback text for any code the
    // table does not know.
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {
        {0x00, "エラーなし"},
        {0x11, "サムチェックエラー"},
        {0x21, "デバイスコード不一致エラー"},
        {0x22, "クロックモード不一致エラー"},
        {0x24, "ビットレート選択不可エラー"},
        {0x25, "入力周波数エラー"},
        {0x26, "逓倍比エラー"},
        {0x27, "動作周波数エラー"},
        {0x29, "ブロック番号エラー"},
        {0x2A, "アドレスエラー"},
        {0x2B, "データ長エラー"},
        {0x51, "消去エラー"},
        {0x52, "未消去エラー"},
        {0x53, "書き込みエラー"},
        {0x54, "選択処理エラー"},
        {0x80, "コマンドエラー"},
        {0xFF, "ビットレート合わせ込み確認エラー"},
        {0x12, "????"},
        {0x81, "????"},
    };
    for (const auto& c : cases) {
        // The code is widened to int so that the failure message prints a number, not a raw
        // character.
        EXPECT_EQ(BootErrorText(c.code), QString::fromUtf8(c.text)) << int{c.code};
    }
}

TEST(BootTextsTest, NumberPatterns)
{
    // Each value is checked against both patterns, so one row shows where the two formats differ:
    // grouping commas and the leading zero of values below 1.
    const struct {
        double value;
        const char* grouped;        // "#,##0.00"
        const char* noLeadingZero;  // "###.00"
    } cases[] = {
        {13.56F, "13.56", "13.56"},
        {11.0592F, "11.06", "11.06"},
        {8.0, "8.00", "8.00"},
        {0.5, "0.50", ".50"},
        {0.0, "0.00", ".00"},
        {1234.5, "1,234.50", "1234.50"},
        {1234567.891, "1,234,567.89", "1234567.89"},
        {-2.5, "-2.50", "-2.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGroupedTwoDecimals(c.value), QString::fromLatin1(c.grouped)) << c.value;
        EXPECT_EQ(FormatTwoDecimalsNoLeadingZero(c.value), QString::fromLatin1(c.noLeadingZero)) << c.value;
    }
}

TEST(BootReplyLinesTest, SupportedDevicesShowsTheFirstTwo)
{
    // Three devices: "8a02" + "R5F52318" (n = 12), "7505" (n = 4), "7n05X" (n = 5).
    const BootBuffer reply = Reply(0x30, QByteArray("\x03\x0C"
                                                    "8a02R5F52318"
                                                    "\x04"
                                                    "7505"
                                                    "\x05"
                                                    "7n05X",
                                                    26));
    // The count says 3, but lines appear only for the first two records; the second has n = 4, all
    // code, so its name line is empty.
    EXPECT_EQ(replylines::SupportedDevices(reply),
              (QStringList{"デバイス数: 3", "文字数: 12", "デバイスコード: 8a02", "品名: R5F52318", "文字数: 4",
                           "デバイスコード: 7505", "品名: "}));
}

TEST(BootReplyLinesTest, SupportedDevicesShowsOnlyTheRecordsTheReplyHolds)
{
    // The count claims two devices, the reply holds one.
    const BootBuffer one = Reply(0x30, QByteArray("\x02\x06"
                                                  "8a02AB",
                                                  8));
    EXPECT_EQ(replylines::SupportedDevices(one),
              (QStringList{"デバイス数: 2", "文字数: 6", "デバイスコード: 8a02", "品名: AB"}));
    // A record cut short is not shown at all.
    const BootBuffer cut = Reply(0x30, QByteArray("\x01\x09"
                                                  "8a02AB",
                                                  8));
    // Here n = 9 asks for 3 more characters than the 6 present, so only the count line remains.
    EXPECT_EQ(replylines::SupportedDevices(cut), QStringList{"デバイス数: 1"});
}

TEST(BootReplyLinesTest, MultiplicationRatiosPerClock)
{
    // Two clocks: the first lists 3 ratios (1, 2, 4), the second 2 ratios (0x80, 0xFF), shown as
    // unsigned decimals 128 and 255.
    const BootBuffer reply = Reply(0x32, "02 03 01 02 04 02 80 FF");
    EXPECT_EQ(replylines::MultiplicationRatios(reply),
              (QStringList{"クロック数: 2", "逓倍比種類: 3", "逓倍比: 1", "逓倍比: 2", "逓倍比: 4", "逓倍比種類: 2",
                           "逓倍比: 128", "逓倍比: 255"}));
}

TEST(BootReplyLinesTest, OperatingFrequencies)
{
    // 800 = 8.00 MHz, 5000 = 50.00 MHz, 50 = 0.50 MHz (no leading zero).
    const BootBuffer reply = Reply(0x33, "02 03 20 13 88 00 32 FF FF");
    // The last pair, FF FF = 65535 hundredths, shows that the top 16-bit value prints as 655.35
    // with no overflow.
    EXPECT_EQ(replylines::OperatingFrequencies(reply),
              (QStringList{"クロック数: 2", "最小周波数: 8.00MHz", "最大周波数: 50.00MHz", "最小周波数: .50MHz",
                           "最大周波数: 655.35MHz"}));
}

TEST(BootReplyLinesTest, AreaList)
{
    // Count 2, then a 4-byte big-endian start and end address for each area; each area gets a
    // dashed header numbered from 1.
    const BootBuffer two = Reply(0x35, "02 FF FC 00 00 FF FF FF FF 00 10 00 00 00 10 7F FF");
    EXPECT_EQ(replylines::AreaList(two),
              (QStringList{"領域数: 2", "1--------------------------", "領域先頭アドレス: 0xFFFC0000",
                           "領域最終アドレス: 0xFFFFFFFF", "2--------------------------",
                           "領域先頭アドレス: 0x00100000", "領域最終アドレス: 0x00107FFF"}));
    // A zero count yields only the count line; this reply carries code 0x34, not 0x35, and still
    // decodes.
    EXPECT_EQ(replylines::AreaList(Reply(0x34, "00")), QStringList{"領域数: 0"});
}

TEST(BootReplyLinesTest, SmallReplies)
{
    EXPECT_EQ(replylines::ClockMode(Reply(0x31, "00 01")), QStringList{"クロックモード: 0"});
    // Two bytes big-endian: 0x0100 = 256.
    EXPECT_EQ(replylines::ProgrammingSize(Reply(0x37, "01 00")), QStringList{"書き込みサイズ: 256"});
    EXPECT_EQ(replylines::DataAreaAvailability(Reply(0x3A, "21")), QStringList{"データ領域あり"});
    EXPECT_EQ(replylines::DataAreaAvailability(Reply(0x3A, "22")), QStringList{"データ領域なし"});
    // Four bytes become one value printed as eight hex digits with leading zeros kept.
    EXPECT_EQ(replylines::Sum(Reply(0x5B, "00 3F C0 0A")), QStringList{"サムチェック: 0x003FC00A"});
    // Two areas are sent, but the expected lines hold the count and only the first area's
    // addresses.
    EXPECT_EQ(replylines::DataAreas(Reply(0x3B, "02 00 10 00 00 00 10 1F FF 00 10 20 00 00 10 3F FF")),
              (QStringList{"領域数: 2", "データ領域先頭アドレス: 0x00100000", "データ領域最終アドレス: 0x00101FFF"}));
}

TEST(BootReplyLinesTest, BootProgramStatus)
{
    const struct {
        const char* data;
        QStringList lines;
    } cases[] = {
        {"3F 00", {"ステータス: 書き込み消去ホストコマンド待ち", "エラー: エラーなし"}},
        {"20 00", {"ステータス: ????", "エラー: エラーなし"}},
        {"11 80", {"ステータス: デバイス選択待ち", "エラー: コマンドエラー"}},
        {"1F 00",
         {"ステータス: 書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）", "エラー: エラーなし"}},
        {"5F 52", {"ステータス: 消去ブロック指定待ち", "エラー: 未消去エラー"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replylines::BootProgramStatus(Reply(0x5F, c.data)), c.lines) << c.data;
    }
    // The status reply of the table: 5F 02 3F 00 60.
    const BootBuffer pinned = Reply(0x5F, "3F 00");
    // Pins the checksum byte; the five bytes 5F+02+3F+00+60 add up to 0x100, zero modulo 256.
    EXPECT_EQ(pinned.bytes[4], 0x60);
}

TEST(BootReplyLinesTest, LockBitStatus)
{
    EXPECT_EQ(replylines::LockBitStatus(0x40), (QStringList{"ステータス: 64", "アンロック状態"}));
    EXPECT_EQ(replylines::LockBitStatus(0x00), (QStringList{"ステータス: 0", "ロック状態"}));
    // 0x40 unlocks while 0x00 and 0xBF lock; 0xBF has every bit set except 0x40, so bit 6 alone
    // decides.
    EXPECT_EQ(replylines::LockBitStatus(0xBF), (QStringList{"ステータス: 191", "ロック状態"}));
}

}  // namespace
}  // namespace kx4
