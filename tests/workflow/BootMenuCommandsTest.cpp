/*
 * Drives each boot-menu item of BootMenuCommands over the fixture's scripted link: a test queues
 * replies with link.Answer, invokes an item through a member-function pointer, and compares the
 * bytes sent and the pane's lines with a table. Every log text goes through the fixture's lambda,
 * which hands the windowDebug flag to AppendLogLine, so setting windowDebug to 0 leaves only the
 * lines written with force. Further tests cover the ExchangeLock that makes items return without
 * effect while another exchange holds it, the opening batch with its bit-rate change and
 * reconnect, English texts, and the hidden settings items that talk to the R/W's firmware.
 */
#include "AppSettings.h"
#include "BootFixture.h"
#include "BootMenuCommands.h"
#include "BootReplies.h"
#include "BootSetup.h"
#include "InEnglish.h"
#include "RwCommands.h"

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;
using test::LongReply;
using test::SizedReply;

// Builds a full memory-read reply from a five-byte head and 256 bytes of 0x5A, then appends one
// byte from BootChecksum over the 261 bytes before it, so the sum covers the head and the data.
QByteArray MemReadReply()
{
    QByteArray bytes = Bytes("52 00 00 01 00") + QByteArray(256, '\x5A');
    bytes.append(static_cast<char>(BootChecksum(bytes)));
    return bytes;
}

using Command = void (BootMenuCommands::*)();

// The window's settings and its AddLog, which writes into the same pane as the
// link under the window's own debug flag.
class BootMenuCommandsTest : public test::BootFixture {
protected:
    // Every test here runs with the fixture set up for kCpuRX630.
    BootMenuCommandsTest() : BootFixture(kCpuRX630) {}

    void SetUp() override
    {
        // The link's own dumps and lines stay out of the way.
        test::SetDisplaySwitch(link, &DisplaySwitches::fDispTxInfo, 0);
        test::SetDisplaySwitch(link, &DisplaySwitches::fDispRecInfo, 0);
    }

    AppSettings appSettings;
    // The log lambda reads this on every call rather than copying it once, so a test body can set
    // it to 0 before invoking items and only forced lines reach the pane.
    int windowDebug = 1;
    const ProtocolKeys keys;
    // Members are built in declaration order: setup needs keys, rw needs link and keys, and menu
    // needs everything above it, so menu must stay the last member.
    BootSetup setup{protocol, mcu, keys};
    RwCommands rw{link, keys};
    ReaderState reader;
    ExchangeLock exchange;
    // The force argument comes from the item: NG lines and the settings-menu lines arrive forced
    // and reach the pane even with windowDebug 0, as the tests below expect.
    BootMenuCommands menu{protocol, setup, rw, reader, exchange, appSettings, [this](const QString& text, bool force) {
                              AppendLogLine(&pane, text, force, windowDebug != 0);
                          }};
};

// sent is the whole request as hex, or null where only the length is checked; requestLength counts
// every byte sent for the item.
struct ItemCase {
    const char* name;
    Command command;
    int requestLength;
    QByteArray reply;
    const char* sent;
    QStringList lines;
};

// Each item gets one reply and runs once. For example, MnDeviceSelect gets a single 06 and must
// send 10 04 38 61 30 32 F1, seven bytes, and write only its OK line; query items also write the
// detail lines in the table, since windowDebug is 1 here.
TEST_F(BootMenuCommandsTest, EachItemSendsItsCommandAndWritesItsLines)
{
    const QString ff16 = Hex(QByteArray(16, '\xFF'));
    // clang-format off
    const ItemCase cases[] = {
        {"MnSupportDevice", &BootMenuCommands::SupportDevice, 1,
         SizedReply(0x30, "01 0C 38 61 30 32 52 35 46 35 32 33 31 38"), "20",
         {"OK: サポートデバイス問い合わせ ", "デバイス数: 1", "文字数: 12", "デバイスコード: 8a02", "品名: R5F52318"}},
        {"MnDeviceSelect", &BootMenuCommands::DeviceSelect, 7, Bytes("06"), "10 04 38 61 30 32 F1",
         {"OK: デバイス選択"}},
        {"MnClockInfo", &BootMenuCommands::ClockInfo, 1, SizedReply(0x31, "00 01"), "21",
         {"OK: クロックモード問い合わせ ", "クロックモード: 0"}},
        {"MnSelectClockMode", &BootMenuCommands::SelectClockMode, 4, Bytes("06"), "11 01 00 EE",
         {"OK: クロックモード選択"}},
        {"MnTeibaiInfo", &BootMenuCommands::TeibaiInfo, 1, SizedReply(0x32, "01 02 01 02"), "22",
         {"OK: 逓倍比問い合わせ", "クロック数: 1", "逓倍比種類: 2", "逓倍比: 1", "逓倍比: 2"}},
        {"MnGetClockInfo", &BootMenuCommands::GetClockInfo, 1, SizedReply(0x33, "01 03 20 27 10"), "23",
         {"OK: 動作周波数問い合わせ", "クロック数: 1", "最小周波数: 8.00MHz", "最大周波数: 100.00MHz"}},
        {"MnBootAreaInfo", &BootMenuCommands::BootAreaInfo, 1,
         SizedReply(0x34, "01 FF 7F C0 00 FF 7F FF FF"), "24",
         {"OK: ユーザブート領域情報問い合わせ", "領域数: 1", "1--------------------------",
          "領域先頭アドレス: 0xFF7FC000", "領域最終アドレス: 0xFF7FFFFF"}},
        {"MnUserAreaInfo", &BootMenuCommands::UserAreaInfo, 1, SizedReply(0x35, "00"), "25",
         {"OK: ユーザ領域情報問い合わせ ユーザ領域の個数", "領域数: 0"}},
        {"MnEraseBlockInfo", &BootMenuCommands::UserAreaInfoAsEraseBlocks, 1, SizedReply(0x35, "00"), "25",
         {"OK: 消去ブロック情報問い合わせ", "領域数: 0"}},
        {"MnWriteSizeinfo", &BootMenuCommands::WriteSizeInfo, 1, SizedReply(0x37, "01 00"), "27",
         {"OK: // 書き込みサイズ問い合わせ", "書き込みサイズ: 256"}},
        {"MnDataAreaChk", &BootMenuCommands::DataAreaChk, 1, SizedReply(0x3A, "22"), "2A",
         {"OK: データ領域有無問い合わせ", "データ領域なし"}},
        {"MnDataAreaInfo", &BootMenuCommands::DataAreaInfo, 1,
         SizedReply(0x3B, "01 00 10 00 00 00 10 7F FF"), "2B",
         {"OK: データ領域情報問い合わせ", "領域数: 1", "データ領域先頭アドレス: 0x00100000",
          "データ領域最終アドレス: 0x00107FFF"}},
        {"MnEraseStatusSet", &BootMenuCommands::EraseStatusSet, 1, Bytes("26"), "40",
         {"OK: 書き込み消去ステータス遷移"}},
        {"MnBootProgInfo", &BootMenuCommands::BootProgInfo, 1, Bytes("5F 02 3F 00 60"), "4F",
         {"OK: ブートプログラムステータス問い合わせ", "ステータス: 書き込み消去ホストコマンド待ち", "エラー: エラーなし"}},
        {"MnRX210_IDCheck", &BootMenuCommands::IdCodeCheck, 19, Bytes("26"), nullptr,
         {"OK: ID コードチェック"}},
        {"MnSelUserBootArea", &BootMenuCommands::SelUserBootArea, 1, Bytes("06"), "42",
         {"OK: ユーザブート領域書き込み選択"}},
        {"MnSelUSerArea", &BootMenuCommands::SelUserArea, 1, Bytes("06"), "43", {"OK: ユーザ領域書き込み選択"}},
        {"MnWrite256Bytes", &BootMenuCommands::EndProgramming, 6, Bytes("06"), "50 FF FF FF FF B4",
         {"OK: 256バイト書き込み"}},
        {"MnSelErase", &BootMenuCommands::SelErase, 1, Bytes("06"), "48", {"OK: 消去選択"}},
        {"MnBlockErase", &BootMenuCommands::EndErasure, 4, Bytes("06"), "58 01 FF A8", {"OK: ブロック消去"}},
        {"MnMemRead", &BootMenuCommands::MemRead, 12, MemReadReply(), "FF 09 01 FF FA 00 00 00 00 01 00 FD",
         {"OK: メモリリード"}},
        {"MnUserBootSumCheck", &BootMenuCommands::UserBootSumCheck, 1, SizedReply(0x5A, "00 00 12 34"), "4A",
         {"OK: ユーザブート領域サムチェック", "サムチェック: 0x00001234"}},
        {"MnUserAreaSumCheck", &BootMenuCommands::UserAreaSumCheck, 1, SizedReply(0x5B, "01 FE AB CD"), "4B",
         {"OK: ユーザ領域サムチェック", "サムチェック: 0x01FEABCD"}},
        {"MnDataSumCheck", &BootMenuCommands::DataSumCheck, 1, SizedReply(0x71, "00 00 00 0F"), "61",
         {"OK: データ領域チェックサム", "サムチェック: 0x0000000F"}},
        {"MnUserBootBlankCheck", &BootMenuCommands::UserBootBlankCheck, 1, Bytes("06"), "4C",
         {"OK: ユーザブート領域ブランクチェック"}},
        {"MnUserAreaBlankCheck", &BootMenuCommands::UserAreaBlankCheck, 1, Bytes("06"), "4D",
         {"OK: ユーザ領域ブランクチェック"}},
        {"MnReadLockBitStatus 0x40", &BootMenuCommands::ReadLockBitStatus, 7, Bytes("40"),
         "71 04 01 FE FF FF 8E", {"OK: リードロックビットステータス", "ステータス: 64", "アンロック状態"}},
        {"MnReadLockBitStatus 0x00", &BootMenuCommands::ReadLockBitStatus, 7, Bytes("00"),
         "71 04 01 FE FF FF 8E", {"OK: リードロックビットステータス", "ステータス: 0", "ロック状態"}},
        {"MnProgLockBit", &BootMenuCommands::ProgLockBit, 7, Bytes("06"), nullptr, {"OK: ロックビットプログラム"}},
        {"MnEnLockBit", &BootMenuCommands::EnLockBit, 1, Bytes("06"), "7A", {"OK: ロックビット有効"}},
        {"MnDisaLockBit", &BootMenuCommands::DisaLockBit, 1, Bytes("06"), "75", {"OK: ロックビット無効"}},
    };
    // clang-format on
    for (const ItemCase& c : cases) {
        // Cleared per case so each comparison sees only this item's lines and bytes; the one
        // queued reply serves the item's one exchange.
        pane.lines.clear();
        link.sent.clear();
        link.Answer(c.reply);
        (menu.*c.command)();
        // MnRX210_IDCheck and MnProgLockBit leave sent null, so only their length is checked; the
        // ID request's bytes are checked by the next test.
        if (c.sent != nullptr) {
            EXPECT_EQ(Sent(), c.sent) << c.name;
        }
        EXPECT_EQ(link.SentBytes().size(), c.requestLength) << c.name;
        EXPECT_EQ(pane.lines, c.lines) << c.name;
    }
}

// The request is 60 10, sixteen 0xFF bytes and A0: 1 + 1 + 16 + 1 = 19 bytes, the requestLength
// the table gives MnRX210_IDCheck.
TEST_F(BootMenuCommandsTest, IdCheckSendsSixteenErasedBytes)
{
    link.Answer(Bytes("26"));
    menu.IdCodeCheck();
    EXPECT_EQ(Sent(), "60 10 " + Hex(QByteArray(16, '\xFF')) + " A0");
}

// With windowDebug 0 a successful item writes nothing, and a failed one writes exactly its NG line
// with none of the detail lines a success brings.
TEST_F(BootMenuCommandsTest, ResultLinesFollowTheAddLogRule)
{
    windowDebug = 0;
    // Success with the debug display off writes nothing.
    link.Answer(SizedReply(0x35, "00"));
    menu.UserAreaInfo();
    EXPECT_TRUE(pane.lines.isEmpty());
    // A failure writes its NG line, forced, and no details.
    const struct {
        const char* name;
        Command command;
        int requestLength;
        const char* reply;
        const char* line;
    } failures[] = {
        {"MnSupportDevice", &BootMenuCommands::SupportDevice, 1, "80 20", "NG: サポートデバイス問い合わせ "},
        {"MnClockInfo", &BootMenuCommands::ClockInfo, 1, "A1 80", "NG: クロックモード問い合わせ "},
        {"MnUserAreaInfo", &BootMenuCommands::UserAreaInfo, 1, "B5 80",
         "NG: ユーザ領域情報問い合わせ ユーザ領域の個数"},
        {"MnDeviceSelect", &BootMenuCommands::DeviceSelect, 7, "90 21", "NG: デバイス選択"},
        {"MnBlockErase", &BootMenuCommands::EndErasure, 4, "D8 29", "NG: ブロック消去"},
        {"MnReadLockBitStatus", &BootMenuCommands::ReadLockBitStatus, 7, "F1 2A", "NG: リードロックビットステータス"},
        {"MnMemRead", &BootMenuCommands::MemRead, 12, "D2 2A 00 00 00", "NG: メモリリード"},
    };
    // Each failure reply is queued alone, and the expected list holds one line, so any detail line
    // written on failure would fail the test.
    for (const auto& c : failures) {
        pane.lines.clear();
        link.Answer(Bytes(c.reply));
        (menu.*c.command)();
        EXPECT_EQ(pane.lines, QStringList{QString::fromUtf8(c.line)}) << c.name;
    }
}

// An English run names each command in English on its OK and NG lines.
TEST_F(BootMenuCommandsTest, TheCommandsNamesInEnglish)
{
    const test::EnglishTexts english;
    const struct {
        const char* name;
        Command command;
        const char* reply;
        const char* line;
    } cases[] = {
        {"MnDeviceSelect", &BootMenuCommands::DeviceSelect, "06", "OK: Device selection"},
        {"MnSelUSerArea", &BootMenuCommands::SelUserArea, "06", "OK: User area programming selection"},
        {"MnWrite256Bytes", &BootMenuCommands::EndProgramming, "06", "OK: 256-byte programming"},
        {"MnEraseStatusSet", &BootMenuCommands::EraseStatusSet, "26", "OK: Program/erase status transition"},
        {"MnRX210_IDCheck", &BootMenuCommands::IdCodeCheck, "26", "OK: ID code check"},
        {"MnBlockErase", &BootMenuCommands::EndErasure, "D8 29", "NG: Block erasure"},
        {"MnSupportDevice", &BootMenuCommands::SupportDevice, "80 20", "NG: Supported device inquiry "},
        {"MnMemRead", &BootMenuCommands::MemRead, "D2 2A 00 00 00", "NG: Memory read"},
    };
    for (const auto& c : cases) {
        pane.lines.clear();
        link.Answer(Bytes(c.reply));
        (menu.*c.command)();
        EXPECT_EQ(pane.lines, QStringList{QString::fromUtf8(c.line)}) << c.name;
    }
}

// Two replies are queued because the item makes two exchanges: its request, then, after the link
// switches to speed index 4 and reconnects, the 06 it sends and the confirmation it waits for. One
// speed switch with Connections() at 2 shows the reconnect.
TEST_F(BootMenuCommandsTest, NewBitRateFromTheWindowSettingsForEveryMcu)
{
    // An RX231 configured, yet the item sends the window's frequency and ratios.
    ApplySettings(test::SettingsFor(kCpuRX231));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));  // the confirmation after the reconnect
    menu.SelectBitRate();
    EXPECT_EQ(Sent(), "3F 07 04 80 05 4C 02 04 02 DD 06");
    EXPECT_EQ(link.speeds, QList<int>{4});
    EXPECT_EQ(link.Connections(), 2);
    EXPECT_EQ(pane.lines, QStringList{"OK: 新ビットレート選択"});
}

// While running holds the lock, a single item, the opening batch and both settings items return
// without sending a byte or writing a line.
TEST_F(BootMenuCommandsTest, RefusedWhileAnotherExchangeRuns)
{
    // Asserted first: if the scope had not taken the lock, the empty results below would prove
    // nothing.
    const ExchangeLock::Scope running(exchange);
    ASSERT_TRUE(running.Acquired());
    menu.SelErase();
    menu.OpeningCommands();
    menu.QueryRomVersion();
    menu.EnterBootMode();
    EXPECT_TRUE(link.SentBytes().isEmpty());
    EXPECT_TRUE(pane.lines.isEmpty());
}

// Fifteen replies, one per exchange in the batch's order; the bit-rate change takes two 06s, one
// for its request and one after the reconnect.
TEST_F(BootMenuCommandsTest, CommandCheckRunsTheWholeBatch)
{
    windowDebug = 0;  // only NG lines
    link.Answer(SizedReply(0x30, "00"));
    link.Answer(Bytes("90 21"));  // device selection refused: the batch goes on
    link.Answer(SizedReply(0x31, "00"));
    link.Answer(Bytes("06"));
    link.Answer(SizedReply(0x32, "00"));
    link.Answer(SizedReply(0x33, "00"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(SizedReply(0x34, "00"));
    link.Answer(SizedReply(0x35, "00"));
    link.Answer(SizedReply(0x3A, "21"));
    link.Answer(SizedReply(0x3B, "00"));
    link.Answer(SizedReply(0x35, "00"));
    link.Answer(SizedReply(0x37, "01 00"));
    link.Answer(Bytes("26"));
    // A click that arrives while the batch runs is refused.
    bool clicked = false;
    // The hook fires as the 0x22 request goes out, in the middle of the batch, and clicks
    // SelErase; the expected bytes hold no 48 before the final 40, so that click was refused.
    link.onSend = [&](const QByteArray& request) {
        if (!clicked && request.startsWith('\x22')) {
            clicked = true;
            menu.SelErase();
        }
    };
    menu.OpeningCommands();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(Sent(),
              "20 10 04 38 61 30 32 F1 21 11 01 00 EE 22 23 3F 07 04 80 05 4C 02 04 02 DD 06 24 25 2A 2B 25 27 40");
    // Only the refused device selection shows, as its NG line is forced and the OK lines are off.
    EXPECT_EQ(pane.lines, QStringList{"NG: デバイス選択"});
    // Its lock is released: a later item runs.
    link.onSend = nullptr;
    link.Answer(Bytes("06"));
    menu.SelErase();
    // The later SelErase's 48 follows the batch's last request, 40, directly.
    EXPECT_TRUE(Sent().endsWith(QStringLiteral("40 48")));
}

// The hidden settings menu: ROM version and program-mode entry through the R/W's
// firmware, both forced into the pane whatever the debug display.
QByteArray NameReply(const char* name)
{
    // STX, address, status, length, sub-command, 9 characters, ETX, sum, CR.
    QByteArray reply = Bytes("02 00 30 0A 90");
    // Appends exactly nine bytes, so each name passed must have at least nine characters;
    // N468-2.00 has nine.
    reply.append(name, 9);
    reply.append(Bytes("03 00 0D"));
    return reply;
}

// With windowDebug 0 the version line still appears, and the name from the reply is stored in
// reader.RomVersion.
TEST_F(BootMenuCommandsTest, SettingsMenuReadsTheRomVersion)
{
    windowDebug = 0;
    link.Answer(NameReply("N468-2.00"));
    menu.QueryRomVersion();
    EXPECT_EQ(pane.lines, QStringList{"ROM Verision : N468-2.00"});
    EXPECT_EQ(reader.RomVersion, QByteArray("N468-2.00"));
}

// No reply is queued, so the query gets no answer: nothing is written and the version stored
// earlier stays.
TEST_F(BootMenuCommandsTest, SettingsMenuRomVersionWithoutAnAnswerWritesNothing)
{
    reader.RomVersion = "N468-1.00";
    menu.QueryRomVersion();
    EXPECT_TRUE(pane.lines.isEmpty());
    EXPECT_EQ(reader.RomVersion, QByteArray("N468-1.00"));
}

// The first entry gets the queued answer and logs OK, the second gets none and logs NG, and the
// close adds its own line, all with windowDebug 0.
TEST_F(BootMenuCommandsTest, SettingsMenuBootModeAndCloseLines)
{
    windowDebug = 0;
    link.Answer(Bytes("02 00 30 00 03 35"));
    menu.EnterBootMode();
    menu.EnterBootMode();  // no answer the second time
    menu.CloseComPort();
    EXPECT_EQ(pane.lines, (QStringList{"SetProgMode :  : OK", "SetProgMode :  : NG", "Clse COM Port"}));
    EXPECT_TRUE(Sent().startsWith(QStringLiteral("02 00 4E 0A 9B")));
}

}  // namespace
}  // namespace kx4
