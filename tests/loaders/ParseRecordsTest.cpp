// Record-level behaviour of both readers over the default 256K window
// (0xFFFC0000-0xFFFFFFFF): what lands where, what is counted, logged and refused.
#include "FirmwareFileLoader.h"
#include "RecordScan.h"
#include "RecordText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace kx4 {
namespace {

using test::IntelHexData;
using test::IntelHexExtendedLinear;
using test::IntelHexExtendedSegment;
using test::IntelHexRecord;
using test::Ramp;
using test::SRecord;
using test::WithBadChecksum;
using test::WithCharAt;

// Size of the default window, 0xFFFC0000 to 0xFFFFFFFF; the test asserts the image has this size
// before comparing.
constexpr std::size_t kWindowSize = 0x40000;

// Chooses the parser in Parse and the fill expected after a failure: 0x00 for Intel HEX, 0xFF for
// S-records.
enum class Format { IntelHex, SRecord };

// One run of bytes expected at a window offset, where the offset is the address minus 0xFFFC0000.
struct Write {
    std::size_t offset;
    QByteArray bytes;
};

// One table row. result is the parser's return, 1 on success and 0 on failure; outOfRangeMessage
// says whether the out-of-range text must be the only message.
struct ParseCase {
    std::string name;
    Format format;
    QStringList lines;
    int result;
    std::vector<Write> written;      // over the starting image (HEX) or over 0xFF (S-records)
    std::optional<int> loggedTotal;  // the "...[NBytes]" line, if any
    bool outOfRangeMessage = false;
};

// Lets gtest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Offset 1 holds 0x3A, and offset 0x30 holds 0x183 truncated to 0x83.
std::uint8_t StartingByte(std::size_t offset)
{
    return static_cast<std::uint8_t>(offset * 7 + 0x33);
}

// Keeps the first keep characters and lower-cases the rest. keep 2 leaves the "S3" prefix, so only
// the hex digits become lower case; keep 0 also turns S into s, giving a line the S-record reader
// ignores.
QString LowerCaseAfter(QString line, int keep)
{
    return line.left(keep) + line.mid(keep).toLower();
}

// The address is the type 04 upper word, plus the segment base times 16, plus the record offset,
// minus the window start. 0xFFFF0000 + 0x1234 gives offset 0x31234, and 0xFFFC0000 + 0x0100*16 +
// 0x10 gives 0x1010. A record at 0xFFFFFFF8 has only 8 bytes before the window end, and only those
// 8 are counted. When nothing is written, as with length 0x81 or a skipped address, no total is
// logged even though the result is 1.
std::vector<ParseCase> HexCases()
{
    // Without a type 04 the upper word is 0, so data at offset 0 is address 0. That address is
    // outside the window and not skipped, so the parse fails with the message. A bad checksum
    // alone fails with no message. A segment record with a bad checksum still sets its base, but
    // unscaled: 0xFFF0 stays 0xFFF0, while a good one becomes the skipped 0xFFF00.
    const QString eof = QStringLiteral(":00000001FF");
    // clang-format off
    return {
        {"Type04PlacesDataAtWindowStart", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFC), IntelHexData(0x0000, Ramp(16)), eof}, 1, {{0, Ramp(16)}}, 16},
        {"Type04UpperHalfOfWindow", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFF), IntelHexData(0x1234, Ramp(32, 0x40))}, 1, {{0x31234, Ramp(32, 0x40)}}, 32},
        {"TotalCountsEveryRecord", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFC), IntelHexData(0x0000, Ramp(16)), IntelHexData(0x0010, Ramp(16, 16)),
          IntelHexExtendedLinear(0xFFFD), IntelHexData(0x0000, Ramp(8, 0x80))},
         1, {{0, Ramp(16)}, {0x10, Ramp(16, 16)}, {0x10000, Ramp(8, 0x80)}}, 40},
        {"SegmentBaseAddsToLinearAddress", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFC), IntelHexExtendedSegment(0x0100), IntelHexData(0x0010, Ramp(4))}, 1,
         {{0x1010, Ramp(4)}}, 4},
        {"RecordCrossingWindowEndIsCut", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFF), IntelHexData(0xFFF8, Ramp(16))}, 1, {{0x3FFF8, Ramp(8)}}, 8},
        {"RecordCutShortByLineEnd", Format::IntelHex,
         // LL=01 at 00FF: the data field and the checksum field are absent and read as 0.
         {IntelHexExtendedLinear(0xFFFC), QStringLiteral(":0100FF00")}, 1, {{0xFF, QByteArray(1, '\0')}}, 1},
        {"Length0x81Ignored", Format::IntelHex,
         {QStringLiteral(":81000000") + QString(2 * 0x81, QLatin1Char('0')) + QStringLiteral("00")}, 1, {}, {}},
        {"EndAndStartAddressRecordsIgnored", Format::IntelHex,
         {IntelHexRecord(0x03, 0, Ramp(4)), IntelHexRecord(0x05, 0, Ramp(4)), IntelHexRecord(0x07, 0, Ramp(4)),
          eof},
         1, {}, {}},
        {"SkipPatternWithoutType04", Format::IntelHex,
         // Segment F000 puts 0xFF00 at 0xFFF00 and 0xFFF0 at 0xFFFF0: bits 8-19 all set.
         {IntelHexExtendedSegment(0xF000), IntelHexData(0xFF00, Ramp(16)), IntelHexData(0xFFF0, Ramp(16))}, 1, {},
         {}},
        {"OutOfRangeWithoutType04StopsLoad", Format::IntelHex,
         {IntelHexData(0x0000, Ramp(16)), IntelHexData(0x0010, Ramp(16))}, 0, {}, {}, true},
        {"BlankLineWithoutType04IsEmptyRecordOutOfRange", Format::IntelHex, {QString(), eof}, 0, {}, {}, true},
        {"BlankLineAfterType04IsEmptyRecordInWindow", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFC), QString(), eof}, 1, {}, {}},
        {"BadChecksumThenGoodRecordsFails", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFC), WithBadChecksum(IntelHexData(0x0000, Ramp(16))),
          IntelHexData(0x0010, Ramp(16))},
         0, {}, {}},
        {"BadChecksumDoesNotStopReading", Format::IntelHex,
         {WithBadChecksum(IntelHexData(0x0000, Ramp(4))), IntelHexData(0x0010, Ramp(4))}, 0, {}, {}, true},
        {"BadType04ChecksumFails", Format::IntelHex, {WithBadChecksum(IntelHexExtendedLinear(0xFFFC))}, 0, {}, {}},
        {"GoodSegmentScalesBase", Format::IntelHex,
         {IntelHexExtendedSegment(0xFFF0), IntelHexData(0x0000, Ramp(4))}, 1, {}, {}},
        {"BadSegmentChecksumLeavesBaseUnscaled", Format::IntelHex,
         // Base stays 0xFFF0, so the record lands at 0xFFF0: outside and not in the skip pattern.
         {WithBadChecksum(IntelHexExtendedSegment(0xFFF0)), IntelHexData(0x0000, Ramp(4))}, 0, {}, {}, true},
        {"BadSegmentChecksumReplacesEarlierBase", Format::IntelHex,
         // The good segment alone would put the record at 0xFFF00 (skipped); the bad one
         // still replaces the base with its unscaled value 0x0010.
         {IntelHexExtendedSegment(0xFFF0), WithBadChecksum(IntelHexExtendedSegment(0x0010)),
          IntelHexData(0x0000, Ramp(4))},
         0, {}, {}, true},
        {"LowerCaseDigits", Format::IntelHex,
         {IntelHexExtendedLinear(0xFFFC).toLower(), IntelHexData(0xABC0, Ramp(16, 0xA0)).toLower()}, 1,
         {{0xABC0, Ramp(16, 0xA0)}}, 16},
        {"SpaceInFieldReadsAsZero", Format::IntelHex,
         // Data byte 0x0A written as " A".
         {IntelHexExtendedLinear(0xFFFC), WithCharAt(IntelHexData(0x0000, QByteArray("\x0A\x0B", 2)), 10, u' ')}, 1,
         {{0, QByteArray("\x0A\x0B", 2)}}, 2},
    };
    // clang-format on
}

// S2 addresses take bits 31 to 24 from the last S3: 0xFFFC0100 followed by 0xFC0200 gives
// 0xFFFC0200, offset 0x200. With no earlier S3 the top byte is 0, so 0x00FC0000 is out of range.
// 0x000FFF00 is skipped, so TotalCountsOnlyWrittenBytes logs 16 + 0 + 8 = 24. Lower-case digits at
// 0xFFFDABC0 land at 0x1ABC0.
std::vector<ParseCase> SRecordCases()
{
    // In SpaceInFieldReadsAsZero, position 13 is the first character after "S3", the two count
    // digits and eight address digits, so data byte 0A becomes " A". The Intel HEX case uses 10
    // for the same reason, after the colon and eight header digits. In
    // CountBelowOverheadMeansNoData, count 04 covers only the four address bytes, and the line
    // loads with result 1 and writes nothing.
    const QString header = SRecord(0, 0, QByteArray("KX4"));
    // clang-format off
    return {
        {"S3AtWindowStartWrites16Bytes", Format::SRecord,
         {header, SRecord(3, 0xFFFC0000, Ramp(16)), SRecord(7, 0xFFFC0000, {})}, 1, {{0, Ramp(16)}}, 16},
        {"S2TakesBits31To24FromEarlierS3", Format::SRecord,
         {SRecord(3, 0xFFFC0100, Ramp(4)), SRecord(2, 0xFC0200, Ramp(4, 0x20))}, 1,
         {{0x100, Ramp(4)}, {0x200, Ramp(4, 0x20)}}, 8},
        {"S2AloneIsOutOfRange", Format::SRecord, {SRecord(2, 0xFC0000, Ramp(4))}, 0, {}, {}, true},
        {"S2InSkipPattern", Format::SRecord, {SRecord(2, 0x0FFF00, Ramp(4))}, 1, {}, {}},
        {"S3CrossingWindowEndIsCut", Format::SRecord, {SRecord(3, 0xFFFFFFF8, Ramp(16))}, 1, {{0x3FFF8, Ramp(8)}}, 8},
        {"TotalCountsOnlyWrittenBytes", Format::SRecord,
         {SRecord(3, 0xFFFC0000, Ramp(16)), SRecord(3, 0x000FFF00, Ramp(16)), SRecord(3, 0xFFFFFFF8, Ramp(16))}, 1,
         {{0, Ramp(16)}, {0x3FFF8, Ramp(8)}}, 24},
        {"OtherRecordTypesIgnored", Format::SRecord,
         // Each would be out of range if it were read as data.
         {header, SRecord(1, 0x1000, Ramp(4)), QStringLiteral("S5030001FB"), QStringLiteral("S9031000EC"),
          LowerCaseAfter(SRecord(3, 0x1000, Ramp(4)), 0), QStringLiteral(" S3"), QString(), QStringLiteral("x")},
         1, {}, {}},
        {"CountBelowOverheadMeansNoData", Format::SRecord, {QStringLiteral("S304FFFC000000")}, 1, {}, {}},
        {"BadChecksumThenGoodRecordsFails", Format::SRecord,
         {WithBadChecksum(SRecord(3, 0xFFFC0000, Ramp(16))), SRecord(3, 0xFFFC0010, Ramp(16))}, 0, {}, {}},
        {"BadChecksumDoesNotStopReading", Format::SRecord,
         {WithBadChecksum(SRecord(3, 0xFFFC0000, Ramp(4))), SRecord(3, 0x00001000, Ramp(4))}, 0, {}, {}, true},
        {"OutOfRangeStopsLoad", Format::SRecord,
         {SRecord(3, 0xFFFC0000, Ramp(4)), SRecord(3, 0x00001000, Ramp(4)), SRecord(3, 0x00002000, Ramp(4))}, 0, {},
         {}, true},
        {"LowerCaseDigits", Format::SRecord, {LowerCaseAfter(SRecord(3, 0xFFFDABC0, Ramp(16, 0xB0)), 2)}, 1,
         {{0x1ABC0, Ramp(16, 0xB0)}}, 16},
        {"SpaceInFieldReadsAsZero", Format::SRecord,
         {WithCharAt(SRecord(3, 0xFFFC0000, QByteArray("\x0A\x0B", 2)), 13, u' ')}, 1,
         {{0, QByteArray("\x0A\x0B", 2)}}, 2},
    };
    // clang-format on
}

// Sets the loaded flag and a nonzero position so the failing cases can show both reset, to false
// and to 0.
class ParseRecordsTest : public ::testing::TestWithParam<ParseCase> {
protected:
    ParseRecordsTest()
    {
        image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
        image.ClearImage();
        for (std::size_t i = 0; i < image.Size(); ++i) {
            starting.push_back(StartingByte(i));
        }
        image.WriteAt(0, starting);
        image.SetImageLoaded(true);
        image.SetPosition(0x123);
    }

    int Parse(const ParseCase& c)
    {
        // Joining with CRLF and splitting back through TextLines gives each string as its own
        // line; an empty string becomes an empty line.
        const TextLines lines = TextLines::FromText(c.lines.join(QStringLiteral("\r\n")));
        return c.format == Format::IntelHex ? loader.ParseHexRecords(lines) : loader.ParseSRecords(lines);
    }

    std::vector<std::uint8_t> Image() const { return {image.Bytes().begin(), image.Bytes().end()}; }

    FirmwareImage image;
    std::vector<std::uint8_t> starting;
    QStringList log;
    QStringList messages;
    FirmwareFileLoader loader{image, [this](const QString& line) { log.append(line); },
                              [this](const QString& text) { messages.append(text); }};
};

TEST_P(ParseRecordsTest, LoadsWritesCountsAndReports)
{
    const ParseCase& c = GetParam();

    EXPECT_EQ(Parse(c), c.result);

    ASSERT_EQ(image.Size(), kWindowSize);
    if (c.result == 1) {
        std::vector<std::uint8_t> expected =
            c.format == Format::IntelHex ? starting : std::vector<std::uint8_t>(kWindowSize, 0xFF);
        for (const Write& w : c.written) {
            std::copy(w.bytes.begin(), w.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(w.offset));
        }
        EXPECT_EQ(Image(), expected);
    } else {
        const std::uint8_t fill = c.format == Format::IntelHex ? 0x00 : 0xFF;
        EXPECT_EQ(Image(), std::vector<std::uint8_t>(kWindowSize, fill));
        EXPECT_FALSE(image.ImageLoaded());
        EXPECT_EQ(image.Position(), 0u);
    }

    // The parsers log only the byte-count line; the checksum line comes from the whole-file load.
    QStringList expectedLog;
    if (c.loggedTotal) {
        expectedLog << QStringLiteral("プログラムデータ読み込み終了[%1Bytes]").arg(*c.loggedTotal);
    }
    EXPECT_EQ(log, expectedLog);
    EXPECT_EQ(messages, c.outOfRangeMessage ? QStringList{QStringLiteral("データが、範囲外です！！")} : QStringList{});
}

// Both tables use names such as LowerCaseDigits, so the format prefix keeps the generated test
// names unique.
std::string CaseName(const ::testing::TestParamInfo<ParseCase>& info)
{
    return (info.param.format == Format::IntelHex ? "Hex_" : "SRec_") + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(IntelHex, ParseRecordsTest, ::testing::ValuesIn(HexCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(SRecord, ParseRecordsTest, ::testing::ValuesIn(SRecordCases()), CaseName);

// The ending clears the image, but records after a bad one are still read and written.
TEST(RecordScanTest, RecordsAfterBadChecksumAreStillWritten)
{
    FirmwareImage image;
    image.ClearImage();
    // Writes parsed bytes into the image window and counts them in Total().
    WindowWriter writer(image);
    const QString text =
        QStringList{WithBadChecksum(SRecord(3, 0xFFFC0000, Ramp(4))), SRecord(3, 0xFFFC0010, Ramp(4, 0x50))}.join(
            u'\n');

    // The scan reports ok and outOfRange and leaves the image as written, whereas ParseSRecords
    // clears it on failure.
    const RecordScan scan = ScanSRecords(TextLines::FromText(text), writer);

    EXPECT_FALSE(scan.ok);
    EXPECT_FALSE(scan.outOfRange);
    // Only the second record's four bytes count. The record with the bad checksum is not written,
    // so offset 0 keeps the 0xFF left by ClearImage.
    EXPECT_EQ(writer.Total(), 4u);
    EXPECT_EQ(image.ByteAt(0x10), 0x50);
    EXPECT_EQ(image.ByteAt(0x00), 0xFF);
}

// The linear and segment bases both survive the end record: 0xFFFE0000 + 0x0010*16 + 0 =
// 0xFFFE0100, which is offset 0x20100, and the record at 0x0002 after the end record lands at
// 0x20102.
TEST(RecordScanTest, HexLinearAndSegmentBasesPersistAcrossLines)
{
    FirmwareImage image;
    image.ClearImage();
    WindowWriter writer(image);
    const QString text =
        QStringList{IntelHexExtendedLinear(0xFFFE), IntelHexExtendedSegment(0x0010), IntelHexData(0x0000, Ramp(2)),
                    QStringLiteral(":00000001FF"), IntelHexData(0x0002, Ramp(2, 2))}
            .join(u'\n');

    const RecordScan scan = ScanIntelHexRecords(TextLines::FromText(text), writer);

    EXPECT_TRUE(scan.ok);
    EXPECT_EQ(writer.Total(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Ramp(2) and Ramp(2, 2) together give bytes 0 to 3, so byte i equals i.
        EXPECT_EQ(image.ByteAt(0x20100 + i), i) << i;
    }
}

}  // namespace
}  // namespace kx4
