/*
 * Drives FlashOperations through a scripted link and checks the exact bytes it sends, the lines it
 * logs to the pane and the progress it reports, for erasing, programming, verifying, reading, the
 * image CRC check and the restart. Each test queues replies with link.Answer in the order the
 * commands will consume them, so a reply queued out of step shifts every later exchange. The RX231
 * fixture erases blocks by address, while the RX630 subclass erases them by number and ends with a
 * different end-of-erasure packet. ApplySettings changes the flash window, and so the unit and
 * block counts, before a test runs.
 */
#include "BootFixture.h"
#include "BootReplies.h"
#include "BootTexts.h"
#include "FlashOperations.h"

#include <array>

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;
using test::LongReply;
using test::SettingsFor;

// Keeps every progress percentage and address text in call order, so tests can check both how many
// calls came and what each one said.
class RecordingProgressView : public FlashProgressView {
public:
    void SetProgress(int percent) override { progress.append(percent); }
    void SetAddressText(const QString& text) override { addresses.append(text); }
    QList<int> progress;
    QStringList addresses;
};

// Copies the span into a QByteArray so image and read contents can be compared with expected
// QByteArray data.
QByteArray AsBytes(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A refusal: some byte other than the acknowledgement, then the error code.
const QByteArray kRefused = Bytes("C8 51");

// The CPU type picks the erase scheme, and the RX630 subclass passes its own.
class FlashOperationsTest : public test::BootFixture {
protected:
    explicit FlashOperationsTest(int cpuType = kCpuRX231) : BootFixture(cpuType) {}

    // Fills unit `unit` of the image with a pattern that differs from erased flash.
    QByteArray FillUnit(int unit, char seed = 0)
    {
        // The sum wraps through the char cast, so seed 7 gives 07, 08, … FF, 00, … over the 256
        // bytes.
        QByteArray data(256, '\0');
        for (int i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>(seed + i);
        }
        // Unit n sits at image offset n*256, so unit 5 lands at 0x500 and is programmed at
        // 0xFFFC0500 in the RX231 window.
        image.WriteAt(static_cast<std::size_t>(unit) * 256,
                      std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), 256));
        return data;
    }

    // Block addresses fall by 2048 per packet, so from 0xFFFFB800 the 120th block (i = 119) is
    // 0xFFFFB800 - 0x3B800 = 0xFFFC0000.
    static QByteArray ErasePacketsByAddress(std::uint32_t first, int count)
    {
        QByteArray packets;
        for (int i = 0; i < count; ++i) {
            packets += BlockEraseAtPacket(first - static_cast<std::uint32_t>(i) * 2048);
        }
        return packets;
    }

    // Both ends of the range are included, one packet per block number.
    static QByteArray ErasePacketsByNumber(int first, int last)
    {
        QByteArray packets;
        for (int b = first; b <= last; ++b) {
            packets += BlockErasePacket(static_cast<std::uint8_t>(b));
        }
        return packets;
    }

    // Answers every erase command with an acknowledgement, the blank check with a refusal.
    void ScriptEraseRun(int blocks)
    {
        // The blank check is answered first, then the erasure selection, then blocks + 1
        // acknowledgements: one per block, then one for the end of erasure.
        link.Answer(kRefused);     // not blank
        link.Answer(Bytes("06"));  // erasure selection
        for (int i = 0; i < blocks + 1; ++i) {
            link.Answer(Bytes("06"));  // blocks, then the end of erasure
        }
    }

    FlashOperations flash{protocol};
    RecordingProgressView view;
};

class FlashOperationsRX630Test : public FlashOperationsTest {
protected:
    FlashOperationsRX630Test() : FlashOperationsTest(kCpuRX630) {}
};

// 1024 units of 256 bytes fill the image, and keeping the top leaves out 64 of them; the 32K
// window has 128 units and keeps 64 when the top is spared.
TEST_F(FlashOperationsTest, UnitCounts)
{
    EXPECT_EQ(FlashOperations::UnitCount(image, false), 1024U);
    EXPECT_EQ(FlashOperations::UnitCount(image, true), 960U);
    ApplySettings([] {
        McuSettings s;
        s.fROMSize = 5;  // 32K
        return s;
    }());
    EXPECT_EQ(FlashOperations::UnitCount(image, true), 64U);
    EXPECT_EQ(FlashOperations::UnitCount(image, false), 128U);
}

// Keeping the top, erasure runs down from 0xFFFFB800 through 120 blocks of 2048 to 0xFFFC0000.
// Each block packet is 7 bytes after the two command bytes, so block k starts at 2 + 7k.
TEST_F(FlashOperationsTest, EraseRX231KeepingTheTop)
{
    ShowDebugLinesWithoutDumps();
    ScriptEraseRun(120);
    ASSERT_TRUE(flash.EraseUserArea(&view, true));
    const QByteArray expected = Bytes("4D 48") + ErasePacketsByAddress(0xFFFFB800, 120) + Bytes("59 04 FF FF FF FF A7");
    ASSERT_EQ(Sent(), Hex(expected));
    EXPECT_EQ(Hex(link.SentBytes().mid(2, 7)), "59 04 FF FF B8 00 ED");
    EXPECT_EQ(Hex(link.SentBytes().mid(2 + 119 * 7, 6)), "59 04 FF FC 00 00");
    // The refused blank check logs its error code before the NO BLANK line.
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 51", "User ROM : NO BLANK", "OK: 消去"}));
    ASSERT_EQ(view.progress.size(), 121);
    EXPECT_EQ(view.progress.first(), 0);
    // One progress value comes before the first block and one after each block, as k*100/120.
    EXPECT_EQ(view.progress[1], 0);  // 1 * 100 / 120, truncated
    EXPECT_EQ(view.progress[6], 5);  // 6 * 100 / 120
    EXPECT_EQ(view.progress.last(), 100);
    // Erasing never sets an address text.
    EXPECT_TRUE(view.addresses.isEmpty());
}

// The whole window starts one block higher: 0xFFFFF800 - 127*0x800 = 0xFFFC0000, so 128 blocks.
TEST_F(FlashOperationsTest, EraseRX231WholeWindow)
{
    ScriptEraseRun(128);
    ASSERT_TRUE(flash.EraseUserArea(&view, false));
    EXPECT_EQ(Sent(), Hex(Bytes("4D 48") + ErasePacketsByAddress(0xFFFFF800, 128) + Bytes("59 04 FF FF FF FF A7")));
}

// A 32K window keeping the top erases 8 blocks from 0xFFFFB800 down to 0xFFFF8000. A null view is
// accepted.
TEST_F(FlashOperationsTest, EraseRX231SmallWindowKeepingTheTop)
{
    McuSettings settings;
    settings.fROMSize = 5;  // 32K
    ApplySettings(settings);
    ScriptEraseRun(8);
    ASSERT_TRUE(flash.EraseUserArea(nullptr, true));
    EXPECT_EQ(Sent(), Hex(Bytes("4D 48") + ErasePacketsByAddress(0xFFFFB800, 8) + Bytes("59 04 FF FF FF FF A7")));
    EXPECT_EQ(Hex(link.SentBytes().mid(2 + 7 * 7, 6)), "59 04 FF FF 80 00");
}

// An acknowledged blank check ends the erase at once: no selection is sent and only the opening
// progress value shows.
TEST_F(FlashOperationsTest, BlankUserAreaIsNotErased)
{
    ShowDebugLinesWithoutDumps();
    link.Answer(Bytes("06"));
    ASSERT_TRUE(flash.EraseUserArea(&view, true));
    EXPECT_EQ(Sent(), "4D");
    EXPECT_EQ(pane.lines, QStringList{"User ROM : BLANK"});
    EXPECT_EQ(view.progress, QList<int>{0});
}

// When the selection is refused, the end-of-erasure packet is not sent either.
TEST_F(FlashOperationsTest, RefusedErasureSelectionSendsNoEnd)
{
    ShowDebugLinesWithoutDumps();
    link.Answer(kRefused);
    link.Answer(Bytes("C8 54"));
    EXPECT_FALSE(flash.EraseUserArea(&view, true));
    EXPECT_EQ(Sent(), "4D 48");
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 51", "User ROM : NO BLANK", "エラーコード: 54", "NG: 消去選択"}));
}

// The third block's refusal stops the block loop, yet the end of erasure still goes out. The
// progress stays at the second block's value, 2*100/120 = 1, and the failure line names the block
// index 2.
TEST_F(FlashOperationsTest, FailedRX231BlockStillEndsTheErasure)
{
    ShowDebugLinesWithoutDumps();
    link.Answer(kRefused);
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("D9 51"));  // the third block
    link.Answer(Bytes("06"));     // end of erasure
    EXPECT_FALSE(flash.EraseUserArea(&view, true));
    EXPECT_EQ(Sent(), Hex(Bytes("4D 48") + ErasePacketsByAddress(0xFFFFB800, 3) + Bytes("59 04 FF FF FF FF A7")));
    EXPECT_EQ(pane.lines.mid(2), (QStringList{"エラーコード: 51", "2Erase 失敗 : 0x00000002", "NG: 消去"}));
    EXPECT_EQ(view.progress, (QList<int>{0, 0, 1}));
}

// On the RX630, blocks are named by number: 4 through 29 when the top is kept, 0 through 29
// otherwise. Each block logs a success line, and the end packet is 58 01 FF A8.
TEST_F(FlashOperationsRX630Test, EraseNumberedBlocks)
{
    const struct {
        bool keepTop;
        int first;
    } cases[] = {{true, 4}, {false, 0}};
    for (const auto& c : cases) {
        ShowDebugLinesWithoutDumps();
        pane.lines.clear();
        link.sent.clear();
        view.progress.clear();
        ScriptEraseRun(30 - c.first);
        ASSERT_TRUE(flash.EraseUserArea(&view, c.keepTop));
        EXPECT_EQ(Sent(), Hex(Bytes("4D 48") + ErasePacketsByNumber(c.first, 29) + Bytes("58 01 FF A8")));
        QStringList lines{"エラーコード: 51", "User ROM : NO BLANK"};
        for (int b = c.first; b <= 29; ++b) {
            lines << QStringLiteral("%1Erase 成功").arg(b);
        }
        lines << "OK: 消去";
        EXPECT_EQ(pane.lines, lines);
        // One progress value per block plus the opening one: 30 - first + 1.
        EXPECT_EQ(view.progress.size(), 31 - c.first);
        EXPECT_EQ(view.progress.last(), 100);
    }
}

// Blocks 4 and 5 succeed and block 6 is refused with code 29; the end packet still follows.
TEST_F(FlashOperationsRX630Test, FailedNumberedBlock)
{
    ShowDebugLinesWithoutDumps();
    link.Answer(kRefused);
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("D8 29"));  // block 6
    link.Answer(Bytes("06"));
    EXPECT_FALSE(flash.EraseUserArea(&view, true));
    EXPECT_EQ(Sent(), Hex(Bytes("4D 48") + ErasePacketsByNumber(4, 6) + Bytes("58 01 FF A8")));
    EXPECT_EQ(pane.lines.mid(2),
              (QStringList{"4Erase 成功", "5Erase 成功", "エラーコード: 29", "6Erase 失敗", "NG: 消去"}));
}

// After the selection, only units that differ from erased flash are sent: 0, 5 and 959, then the
// end packet, each acknowledged. Unit 960 lies in the kept top and is never considered.
TEST_F(FlashOperationsTest, ProgrammingSkipsErasedUnits)
{
    ShowDebugLinesWithoutDumps();
    const QByteArray unit0 = FillUnit(0, 1);
    const QByteArray unit5 = FillUnit(5, 7);
    const QByteArray unit959 = FillUnit(959, 9);
    FillUnit(960, 3);  // in the kept top: never sent
    link.Answer(Bytes("06"));
    for (int i = 0; i < 4; ++i) {
        link.Answer(Bytes("06"));
    }
    ASSERT_TRUE(flash.ProgramUserArea(&view, true));
    // Turns a unit's QByteArray into the 256-byte span that ProgramPacket takes.
    const auto span = [](const QByteArray& b) {
        return std::span(reinterpret_cast<const std::uint8_t*>(b.constData()), 256);
    };
    EXPECT_EQ(Sent(),
              Hex(Bytes("43") + ProgramPacket(0xFFFC0000, span(unit0)) + ProgramPacket(0xFFFC0500, span(unit5)) +
                  ProgramPacket(0xFFFFBF00, span(unit959)) + Bytes("50 FF FF FF FF B4")));
    EXPECT_EQ(pane.lines, QStringList{"OK: Prog"});
    // Every unit shows its address, the skipped ones too.
    ASSERT_EQ(view.addresses.size(), 960);
    EXPECT_EQ(view.addresses.first(), "FFFC0000");
    EXPECT_EQ(view.addresses[1], "FFFC0100");
    EXPECT_EQ(view.addresses.last(), "FFFFBF00");
    ASSERT_EQ(view.progress.size(), 961);
    EXPECT_EQ(view.progress.first(), 0);
    EXPECT_EQ(view.progress[480], 50);
    EXPECT_EQ(view.progress.last(), 100);
}

// With nothing to program, the selection is followed straight by the end packet.
TEST_F(FlashOperationsTest, ErasedImageSendsOnlyTheEnd)
{
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    ASSERT_TRUE(flash.ProgramUserArea(nullptr, false));
    EXPECT_EQ(Sent(), "43 50 FF FF FF FF B4");
}

// Without the kept top, unit 1023 is programmed at 0xFFFC0000 + 0x3FF00 = 0xFFFFFF00, and it is
// the first packet after the selection byte.
TEST_F(FlashOperationsTest, WholeWindowIncludesTheTop)
{
    const QByteArray top = FillUnit(1023, 5);
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    ASSERT_TRUE(flash.ProgramUserArea(&view, false));
    EXPECT_EQ(Hex(link.SentBytes().mid(1, 5)), "50 FF FF FF 00");
    EXPECT_EQ(view.addresses.size(), 1024);
    EXPECT_EQ(view.addresses.last(), "FFFFFF00");
}

// The selection and units 0 to 4 are acknowledged, and unit 5 is refused with code 53.
TEST_F(FlashOperationsTest, FailureAtUnitFiveStopsThere)
{
    ShowDebugLinesWithoutDumps();
    for (int unit = 0; unit < 10; ++unit) {
        FillUnit(unit, static_cast<char>(unit));
    }
    link.Answer(Bytes("06"));
    for (int unit = 0; unit < 5; ++unit) {
        link.Answer(Bytes("06"));
    }
    link.Answer(Bytes("D0 53"));
    ASSERT_FALSE(flash.ProgramUserArea(&view, true));
    // Units 0..5 went out; nothing after them, no end of programming.
    EXPECT_EQ(link.SentBytes().size(), 1 + 6 * 262);
    EXPECT_EQ(Hex(link.SentBytes().mid(1 + 5 * 262, 5)), "50 FF FC 05 00");
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 53", "Write 失敗", "NG: Prog"}));
    EXPECT_EQ(view.addresses.last(), "FFFC0500");
    EXPECT_EQ(view.progress.last(), 0);  // 5 units of 960 done
}

// A refused programming selection sends nothing after 43 and logs its error code.
TEST_F(FlashOperationsTest, RefusedProgrammingSelection)
{
    ShowDebugLinesWithoutDumps();
    link.Answer(Bytes("C3 54"));
    EXPECT_FALSE(flash.ProgramUserArea(&view, true));
    EXPECT_EQ(Sent(), "43");
    EXPECT_EQ(pane.lines, (QStringList{"エラーコード: 54", "NG: ユーザ領域書き込み選択"}));
}

// The 512K window starts at 0xFFF80000, so image unit 1023 maps to 0xFFF80000 + 0x3FF00 =
// 0xFFFBFF00. Window units beyond the image count as erased and are not sent, but they still get
// address texts: 2048 minus the 64 kept units.
TEST_F(FlashOperationsTest, WindowLargerThanTheImageReadsErased)
{
    McuSettings settings;
    settings.fROMSize = 14;  // 512K window over the 256K image
    ApplySettings(settings);
    FillUnit(1023, 2);  // last unit of the image: MCU 0xFFFBFF00 in this window
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    link.Answer(Bytes("06"));
    ASSERT_TRUE(flash.ProgramUserArea(&view, true));
    EXPECT_EQ(Hex(link.SentBytes().mid(1, 5)), "50 FF FB FF 00");
    EXPECT_EQ(link.SentBytes().size(), 1 + 262 + 6);
    EXPECT_EQ(view.addresses.size(), 2048 - 64);
}

// Only unit 2 differs from erased flash, so only it is read. The first two replies differ at byte
// 100, the third matches, and the same request goes out three times before the unit passes.
TEST_F(FlashOperationsTest, VerificationPassesOnTheThirdRead)
{
    ShowDebugLinesWithoutDumps();
    const QByteArray unit2 = FillUnit(2, 4);
    QByteArray wrong = unit2;
    wrong[100] = '\x00';
    link.Answer(LongReply(0x52, wrong));
    link.Answer(LongReply(0x52, wrong));
    link.Answer(LongReply(0x52, unit2));
    ASSERT_TRUE(flash.VerifyUserArea(&view, false));
    const QByteArray read = MemReadPacket(1, 0xFFFC0200, 256, false);
    EXPECT_EQ(Sent(), Hex(read + read + read));
    EXPECT_EQ(pane.lines, QStringList{"OK: Verify"});
    EXPECT_EQ(view.addresses.size(), 1024);
    EXPECT_EQ(view.progress.last(), 100);
}

// Unit 0 fails three reads in a row (refused, different data, refused), and verification stops
// there without reading unit 1. Only the refused replies log "Read 失敗".
TEST_F(FlashOperationsTest, VerificationFailsAfterThreeBadReads)
{
    ShowDebugLinesWithoutDumps();
    const QByteArray unit0 = FillUnit(0, 4);
    FillUnit(1, 5);
    link.Answer(Bytes("80 11 00 00 00"));                   // read refused
    link.Answer(LongReply(0x52, QByteArray(256, '\xFF')));  // differs
    link.Answer(Bytes("80 11 00 00 00"));
    EXPECT_FALSE(flash.VerifyUserArea(&view, true));
    const QByteArray read = MemReadPacket(1, 0xFFFC0000, 256, true);
    EXPECT_EQ(Sent(), Hex(read + read + read));
    EXPECT_EQ(Hex(read.left(1)), "FF");
    EXPECT_EQ(pane.lines, (QStringList{"Read 失敗", "Read 失敗", "NG: Verify"}));
    EXPECT_EQ(view.addresses, QStringList{"FFFC0000"});
    EXPECT_EQ(view.progress, QList<int>{0});
}

// The whole-area read over a 32K window (128 units from 0xFFFF8000).
class FlashReadTest : public FlashOperationsTest {
protected:
    // 128 units of 256 bytes from 0xFFFF8000 reach exactly to the top of the address space.
    static constexpr int kUnits = 128;
    static constexpr std::uint32_t kStart = 0xFFFF8000;

    // The 32K settings are applied before each test in this group.
    void SetUp() override
    {
        FlashOperationsTest::SetUp();
        McuSettings settings;
        settings.fROMSize = 5;  // 32K
        ApplySettings(settings);
        ShowDebugLinesWithoutDumps();
    }

    // Unit i of the device's flash: a pattern of its own, erased from unit 100 on.
    static QByteArray DeviceUnit(int i)
    {
        // Units 0 to 99 carry i*7 + b, wrapping; units 100 to 127 are all FF, and the read must
        // return those bytes as they came.
        QByteArray unit(256, '\xFF');
        if (i < 100) {
            for (int b = 0; b < 256; ++b) {
                unit[b] = static_cast<char>(i * 7 + b);
            }
        }
        return unit;
    }

    // The range is inclusive, and each unit's request repeats `times` times in a row, matching the
    // order of the retries.
    static QByteArray ReadRequests(int fromUnit, int toUnit, int times = 1)
    {
        QByteArray requests;
        for (int i = fromUnit; i <= toUnit; ++i) {
            for (int t = 0; t < times; ++t) {
                requests += MemReadPacket(1, kStart + static_cast<std::uint32_t>(i) * 256, 256, false);
            }
        }
        return requests;
    }
};

// Unit 3 first gets a reply with its last byte flipped, then one with only 128 data bytes, then a
// good one, so it is requested three times. Both bad replies together log a single "Read 失敗".
TEST_F(FlashReadTest, ReadsEveryUnitOfTheWindowRetryingABadReply)
{
    const QByteArray imageBefore = AsBytes(image.Bytes());
    QByteArray expected;
    for (int i = 0; i < kUnits; ++i) {
        expected += DeviceUnit(i);
        if (i == 3) {
            QByteArray badSum = LongReply(0x52, DeviceUnit(i));
            badSum[badSum.size() - 1] = static_cast<char>(badSum.back() ^ 0x01);
            link.Answer(badSum);
            link.Answer(LongReply(0x52, DeviceUnit(i).left(128)));  // one unit is 256 bytes, not 128
        }
        link.Answer(LongReply(0x52, DeviceUnit(i)));
    }
    const FlashReadResult read = flash.ReadUserArea(&view);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.startAddress, kStart);
    EXPECT_TRUE(AsBytes(read.bytes) == expected);
    EXPECT_EQ(Sent(), Hex(ReadRequests(0, 3) + ReadRequests(3, 3, 2) + ReadRequests(4, kUnits - 1)));
    EXPECT_EQ(Hex(link.SentBytes().left(12)), "52 09 01 FF FF 80 00 00 00 01 00 25");
    EXPECT_EQ(pane.lines, (QStringList{"Read 失敗", "OK: Read"}));
    EXPECT_EQ(view.addresses.size(), kUnits);
    EXPECT_EQ(view.addresses.first(), "FFFF8000");
    EXPECT_EQ(view.addresses.last(), "FFFFFF00");
    EXPECT_EQ(view.progress.first(), 0);
    EXPECT_EQ(view.progress.last(), 100);
    // The read result comes back in read.bytes, and the image to be written stays as it was.
    EXPECT_TRUE(AsBytes(image.Bytes()) == imageBefore) << "the image to write is not touched";
}

// Three bad replies of one kind for unit 5 end the read. The outcome is Failed, no bytes are
// returned, and the failed address is 0xFFFF8000 + 5*256 = 0xFFFF8500.
TEST_F(FlashReadTest, AUnitThatFailsThreeTimesEndsTheReadWithNothing)
{
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"refused", Bytes("D2 2A")},
        {"cut short", LongReply(0x52, DeviceUnit(5)).left(5 + 128)},
        {"wrong checksum",
         [] {
             QByteArray r = LongReply(0x52, DeviceUnit(5));
             // Flipping the low bit of the last byte spoils the reply's checksum.
             r[r.size() - 1] = static_cast<char>(r.back() ^ 0x01);
             return r;
         }()},
    };
    for (const auto& c : cases) {
        // The recorders are cleared between cases, so each case checks only its own run.
        link.sent.clear();
        pane.lines.clear();
        view.addresses.clear();
        for (int i = 0; i < 5; ++i) {
            link.Answer(LongReply(0x52, DeviceUnit(i)));
        }
        for (int t = 0; t < 3; ++t) {
            link.Answer(c.reply);
        }
        const FlashReadResult read = flash.ReadUserArea(&view);
        EXPECT_EQ(read.outcome, FlashReadOutcome::Failed) << c.name;
        EXPECT_TRUE(read.bytes.empty()) << c.name;
        EXPECT_EQ(read.failedAddress, kStart + 5 * 256) << c.name;
        EXPECT_EQ(Sent(), Hex(ReadRequests(0, 4) + ReadRequests(5, 5, 3))) << c.name << ": nothing after";
        EXPECT_EQ(pane.lines.last(), "NG: Read") << c.name;
        EXPECT_EQ(view.addresses.last(), "FFFF8500") << c.name;
    }
}

// The third address text belongs to unit 2 and arrives before that unit's request is sent.
// Cancelling the link there means only units 0 and 1 are requested, and the read reports Cancelled
// at unit 2 with no retry and no failure line.
TEST_F(FlashReadTest, CancelEndsTheReadAtOnce)
{
    // The operator stops the exchange while the third unit is shown.
    class CancellingView : public RecordingProgressView {
    public:
        explicit CancellingView(test::ScriptedLink& link) : link_(link) {}
        void SetAddressText(const QString& text) override
        {
            RecordingProgressView::SetAddressText(text);
            if (addresses.size() == 3) {
                link_.cancel.Cancel();
            }
        }

    private:
        test::ScriptedLink& link_;
    } cancelling(link);
    for (int i = 0; i < kUnits; ++i) {
        link.Answer(LongReply(0x52, DeviceUnit(i)));
    }
    const FlashReadResult read = flash.ReadUserArea(&cancelling);
    EXPECT_EQ(read.outcome, FlashReadOutcome::Cancelled);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(read.failedAddress, kStart + 2 * 256);
    EXPECT_EQ(Sent(), Hex(ReadRequests(0, 1))) << "no read after the stop, no retries";
    EXPECT_FALSE(pane.Contains(QStringLiteral("Read 失敗")));
}

// ReadUserArea calls the stop callback once before each unit, and its fourth call, before unit 3,
// returns true. Units 0 to 2 complete, the result is Cancelled at unit 3, and the link's own
// cancel flag stays clear.
TEST_F(FlashReadTest, AStopAskedBetweenUnitsEndsTheReadAndLeavesTheLinkUsable)
{
    for (int i = 0; i < kUnits; ++i) {
        link.Answer(LongReply(0x52, DeviceUnit(i)));
    }
    int asked = 0;
    const FlashReadResult read = flash.ReadUserArea(&view, [&asked] { return ++asked == 4; });
    EXPECT_EQ(read.outcome, FlashReadOutcome::Cancelled);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(read.failedAddress, kStart + 3 * 256);
    EXPECT_EQ(Sent(), Hex(ReadRequests(0, 2))) << "the unit under way finishes, no further one starts";
    EXPECT_EQ(pane.lines.last(), "NG: Read");
    EXPECT_FALSE(link.cancel.IsCancelled()) << "a stop of the read alone: the restart still goes out";
}

class ImageCrcTest : public FlashOperationsTest {
protected:
    // The CRC reply is the header byte, then the high byte, then the low byte of the CRC.
    QByteArray CrcReply(std::uint16_t crc, std::uint8_t header = 0x9F)
    {
        QByteArray reply;
        reply.append(static_cast<char>(header));
        reply.append(static_cast<char>(crc >> 8));
        reply.append(static_cast<char>(crc & 0xFF));
        return reply;
    }
};

// A matching CRC returns true and a different one returns false, and both log the received value.
// A wrong header or a two-byte reply returns false and logs nothing. Every case sends the single
// command byte 9F.
TEST_F(ImageCrcTest, MatchingAndDifferingCrc)
{
    FillUnit(3, 8);
    const std::uint16_t crc = image.ImageChecksum();
    const struct {
        QByteArray reply;
        bool ok;
        QStringList lines;
    } cases[] = {
        {CrcReply(crc), true, {QStringLiteral("CRC Data: 0x") + HexDigits(crc, 4)}},
        {CrcReply(static_cast<std::uint16_t>(crc ^ 0x0100)),
         false,
         {QStringLiteral("CRC Data: 0x") + HexDigits(crc ^ 0x0100U, 4)}},
        {CrcReply(crc, 0x9E), false, {}},
        {Bytes("9F 12"), false, {}},
    };
    for (const auto& c : cases) {
        ShowDebugLinesWithoutDumps();
        pane.lines.clear();
        link.sent.clear();
        link.Answer(c.reply);
        EXPECT_EQ(flash.CheckImageCrc(), c.ok) << Hex(c.reply).toStdString();
        EXPECT_EQ(Sent(), "9F");
        EXPECT_EQ(pane.lines, c.lines) << Hex(c.reply).toStdString();
    }
}

// The guard makes sure 0x1234 cannot match, so the call returns false and the received value is
// still logged as four hex digits.
TEST_F(ImageCrcTest, PinnedCrcLine)
{
    ShowDebugLinesWithoutDumps();
    ASSERT_NE(image.ImageChecksum(), 0x1234);
    link.Answer(Bytes("9F 12 34"));
    EXPECT_FALSE(flash.CheckImageCrc());
    EXPECT_EQ(pane.lines, QStringList{"CRC Data: 0x1234"});
}

// An echoed 9D sets LastResult to 1 and logs nothing. With 06 80 in reply instead, the second byte
// is logged as the error code.
TEST_F(FlashOperationsTest, RestartAwaitsItsEcho)
{
    ShowDebugLinesWithoutDumps();
    link.Answer(Bytes("9D"));
    flash.RestartReader();
    EXPECT_EQ(Sent(), "9D");
    EXPECT_EQ(protocol.LastResult, 1);
    EXPECT_TRUE(pane.lines.isEmpty());

    link.sent.clear();
    link.Answer(Bytes("06 80"));
    flash.RestartReader();
    EXPECT_EQ(pane.lines, QStringList{"エラーコード: 80"});
}

}  // namespace
}  // namespace kx4
