/*
 * Pins the reader/writer request frames byte for byte against hex literals, together with the
 * checksum rule that FrameChecksum applies. Each frame is STX, 00, command (0x4E or 0x4F here),
 * length n, n data bytes, ETX, sum, CR, and the sum covers STX through ETX. The EEPROM cases also
 * fix how a block number picks the read sub-command and the log labels. Every write frame carries
 * sub-command 0x83, whatever the block.
 */
#include "EepromCommands.h"
#include "RwCommands.h"
#include "RwFrame.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;

// Frame text in hex, and the sum expected over it.
struct ChecksumCase {
    const char* frame;
    std::uint8_t sum;
};

TEST(FrameChecksum, SumsFromStxThroughEtxKeepingTheLowByte)
{
    // Worked for the first row: 02+00+4F+02+90+00+03 = 0xE6, where the length byte 02 ends the sum
    // two data bytes later at ETX.
    const ChecksumCase cases[] = {
        {"02 00 4F 02 90 00 03", 0xE6},
        {"02 00 4F 01 93 03", 0xE8},
        {"02 00 4E 07 00 00 00 08 01 00 00 03", 0x63},
        // 0x253: only the low 8 bits remain.
        {"02 00 4E 02 FF FF 03", 0x53},
        // The sum byte and CR of a complete frame are not part of the sum.
        {"02 00 4F 02 90 00 03 E6 0D", 0xE6},
        // The length byte decides how far to sum: trailing bytes beyond ETX are ignored.
        {"02 00 4F 01 93 03 E8 0D 77 77", 0xE8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameChecksum(Bytes(c.frame)), c.sum) << c.frame;
    }
}

struct FrameCase {
    const char* name;
    QByteArray frame;
    const char* expected;
};

// Returns the bytes 0, 1, ... count-1, so each data byte in a frame shows its own offset; the cast
// wraps past 255, so Counting(256) ends at 0xFF.
std::vector<std::uint8_t> Counting(int count)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

TEST(RwFrames, RequestsAreByteExact)
{
    // WriteFrame takes two bytes per word, so the ten words of "write 1" use all 20 of these.
    const std::vector<std::uint8_t> counting = Counting(20);
    const std::vector<std::uint8_t> filled(124, 0xA5);
    // From the expected bytes: DousaModeSetFrame's flag shows as 0x10 in the first data byte, and
    // its last argument goes high byte first (0x1234 gives 12 34). Reads of 0xFE, 0xFF and 3 put
    // the block byte after 0x83. Other blocks use their own sub-command and no block byte, so
    // their length byte drops from 4 to 3.
    const FrameCase cases[] = {
        {"ROM version", RwCommands::RomVersionFrame(), "02 00 4F 02 90 00 03 E6 0D"},
        {"model name", RwCommands::ModelNameFrame(), "02 00 4F 01 93 03 E8 0D"},
        {"probe", RwCommands::DousaModeSetFrame(false, 0, 0, 0x08, 0), "02 00 4E 07 00 00 00 08 01 00 00 03 63 0D"},
        {"variant with value", RwCommands::DousaModeSetFrame(true, 1, 2, 3, 0x1234),
         "02 00 4E 07 10 01 02 03 01 12 34 03 B7 0D"},
        {"program mode", RwCommands::EnterBootModeFrame("408351976"),
         "02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03 D3 0D"},
        {"init", EepromCommands::InitFrame(true, false), "02 00 4E 01 71 03 C5 0D"},
        {"init scan mode", EepromCommands::InitFrame(true, true), "02 00 4E 02 71 01 03 C7 0D"},
        {"factory init", EepromCommands::InitFrame(false, true), "02 00 4E 01 6F 03 C3 0D"},
        {"read FE", EepromCommands::ReadFrame(0xFE, 1, 62), "02 00 4F 04 83 FE 01 3E 03 18 0D"},
        {"read FF", EepromCommands::ReadFrame(0xFF, 1, 62), "02 00 4F 04 83 FF 01 3E 03 19 0D"},
        {"read 3", EepromCommands::ReadFrame(3, 1, 24), "02 00 4F 04 83 03 01 18 03 F7 0D"},
        {"read 0", EepromCommands::ReadFrame(0, 1, 62), "02 00 4F 03 70 01 3E 03 06 0D"},
        {"read other", EepromCommands::ReadFrame(9, 1, 5), "02 00 4F 03 7C 01 05 03 D9 0D"},
        {"write 1", EepromCommands::WriteFrame(1, 1, counting, 10),
         "02 00 4E 18 83 01 01 0A 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 03 B8 0D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(c.frame), QString::fromLatin1(c.expected)) << c.name;
    }

    // 62 words of 0xA5 give 8 header bytes + 124 data + ETX, sum, CR = 135 bytes, with length byte
    // 2·62+4 = 0x80.
    const QByteArray all = EepromCommands::WriteFrame(0xFF, 1, filled, 62);
    ASSERT_EQ(all.size(), 135);
    EXPECT_EQ(Hex(all.left(8)), QStringLiteral("02 00 4E 80 83 FF 01 3E"));
    EXPECT_EQ(all.mid(8, 124), QByteArray(124, static_cast<char>(0xA5)));
    // Header and ETX add to 0x294, and the data to 124·0xA5 = 0x4FEC, for a total of 0x5280 with
    // low byte 0x80.
    EXPECT_EQ(Hex(all.right(3)), QStringLiteral("03 80 0D"));
}

struct WriteHeaderCase {
    int block;
    int words;
    const char* header;
};

TEST(RwFrames, BlockWritesCarryTwoBytesPerWordAndLengthTwoNPlusFour)
{
    // The frames copy the first 2N bytes of this source, so the data check compares against its
    // start.
    const std::vector<std::uint8_t> source = Counting(256);
    const WriteHeaderCase cases[] = {
        {0, 20, "02 00 4E 2C 83 00 01 14"},
        {1, 10, "02 00 4E 18 83 01 01 0A"},
        {2, 39, "02 00 4E 52 83 02 01 27"},
        {3, 24, "02 00 4E 34 83 03 01 18"},
    };
    for (const auto& c : cases) {
        const QByteArray frame = EepromCommands::WriteFrame(c.block, 1, source, c.words);
        const int dataBytes = 2 * c.words;
        // The frame is 2N data bytes plus 8 header bytes and ETX, sum, CR; 39 words give 89 bytes
        // and length byte 0x52 = 82.
        ASSERT_EQ(frame.size(), dataBytes + 11) << c.block;
        EXPECT_EQ(Hex(frame.left(8)), QString::fromLatin1(c.header)) << c.block;
        EXPECT_EQ(frame.mid(8, dataBytes), QByteArray(reinterpret_cast<const char*>(source.data()), dataBytes))
            << c.block;
        EXPECT_EQ(static_cast<std::uint8_t>(frame[8 + dataBytes]), 0x03);
        // FrameChecksum stops at ETX by the length byte, so the whole frame, sum and CR included,
        // yields the sum it should carry.
        EXPECT_EQ(static_cast<std::uint8_t>(frame[9 + dataBytes]), FrameChecksum(frame));
        EXPECT_EQ(static_cast<std::uint8_t>(frame[10 + dataBytes]), 0x0D);
    }
}

TEST(RwFrames, ReadSubCommandsAndLabelsFollowTheBlockTable)
{
    struct Row {
        int block;
        std::uint8_t sub;
        const char* readLabel;
        const char* writeLabel;
    };
    // Blocks 4 and 0x80 share 0x7C with block 9 of the request table. 0xFE, 0xFF and 3 share 0x83.
    const Row rows[] = {
        {0xFE, 0x83, "Read Factory Init Data RX: ", "??????? TX: "},
        {0xFF, 0x83, "Read All EEPROM RX: ", "EEPROM_ALLDATA TX: "},
        {0, 0x70, "EEPROM_RDWR_CMD RX: ", "EEPROM_RDWR_CMD TX: "},
        {1, 0x72, "EEPROM_RDWR_CMD2 RX: ", "EEPROM_RDWR_CMD2 TX: "},
        {2, 0x73, "EEPROM_RDWR_CMD3 RX: ", "EEPROM_RDWR_CMD3 TX: "},
        {3, 0x83, "EEPROM_RDWR_CMD4 RX: ", "EEPROM_RDWR_CMD4 TX: "},
        {4, 0x7C, "RC663_EEPROM_RDWR RX: ", "??????? TX: "},
        {0x80, 0x7C, "RC663_EEPROM_RDWR RX: ", "??????? TX: "},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(EepromCommands::ReadSubCommandOf(r.block), r.sub) << r.block;
        EXPECT_EQ(EepromCommands::ReadLabelOf(r.block), QString::fromUtf8(r.readLabel)) << r.block;
        EXPECT_EQ(EepromCommands::WriteLabelOf(r.block), QString::fromUtf8(r.writeLabel)) << r.block;
    }
}

}  // namespace
}  // namespace kx4
