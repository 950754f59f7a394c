/*
 * Checks the byte-level builders of boot-mode packets, and the rate and frequency codes of the
 * set-up, with no link involved: each builder's output is compared as hex text against fixed
 * packets. Every packet ends in BootChecksum, the two's complement of its byte sum, so a whole
 * packet sums to zero modulo 256. Several tests check that zero sum in place of a fixed last byte.
 */
#include "BootPacket.h"
#include "BootSetup.h"
#include "McuProfile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include <array>
#include <numeric>

namespace kx4 {
namespace {

using test::Bytes;
using test::Hex;

// Worked example: 11 + 01 + 00 = 0x12, and 0x100 - 0x12 = 0xEE. The empty input and a single zero
// byte both give 0x00, because the sum is taken modulo 256.
TEST(BootChecksumTest, TwosComplementOfTheByteSum)
{
    const struct {
        const char* bytes;
        std::uint8_t sum;
    } cases[] = {
        {"10 04 38 61 30 32", 0xF1},  // device selection "8a02"
        {"11 01 00", 0xEE},           // clock mode 0
        {"50 FF FF FF FF", 0xB4},     // end of programming
        {"58 01 FF", 0xA8},           // end of erasure, numbered blocks
        {"59 04 FF FF FF FF", 0xA7},  // end of erasure, addressed blocks
        {"", 0x00},
        {"00", 0x00},
        {"01", 0xFF},
    };
    // Appending the checksum must bring the modulo-256 sum back to zero, which is what lets a
    // receiver check a packet by summing it whole.
    for (const auto& c : cases) {
        EXPECT_EQ(BootChecksum(Bytes(c.bytes)), c.sum) << c.bytes;
        // A whole packet, checksum included, sums to zero.
        QByteArray packet = Bytes(c.bytes);
        packet.append(static_cast<char>(c.sum));
        EXPECT_EQ(BootChecksum(packet), 0x00) << c.bytes;
    }
}

// Each MCU type's device code from McuProfileFor goes into the same selection packet form, so only
// the code bytes and the checksum differ between the three cases.
TEST(BootPacketTest, DeviceSelectionOfEachMcu)
{
    const struct {
        int cpuType;
        const char* packet;
    } cases[] = {
        {kCpuRX231, "10 04 38 61 30 32 F1"},
        {kCpuRX630, "10 04 37 35 30 35 1B"},
        {kCpuRX63T, "10 04 37 6E 30 35 E2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(DeviceSelectPacket(McuProfileFor(c.cpuType).deviceCode)), c.packet) << c.cpuType;
    }
}

// The rate code 0x0480 is 1152 and the frequency code 0x054C is 1356, the same values RateCode and
// FrequencyCode produce in the next test.
TEST(BootPacketTest, NewBitRatePackets)
{
    // RX630 defaults: 115200 bit/s, 13.56 MHz, ratios 4 and 2.
    EXPECT_EQ(Hex(NewBitRatePacket(0x0480, 1356, 4, 2)), "3F 07 04 80 05 4C 02 04 02 DD");
    // RX231: no frequency, ratios 2 and 1.
    EXPECT_EQ(Hex(NewBitRatePacket(0x0480, 0, 2, 1)), "3F 07 04 80 00 00 02 02 01 31");
}

// RateCode divides by 100 and truncates, so 115250 gives 1152 just like 115200. FrequencyCode
// multiplies by 100 and truncates, so 11.0592 gives 1105.
TEST(BootPacketTest, RateAndFrequencyCodes)
{
    EXPECT_EQ(BootSetup::RateCode(115200), 1152);
    EXPECT_EQ(BootSetup::RateCode(115250), 1152);
    EXPECT_EQ(BootSetup::RateCode(19200), 192);
    EXPECT_EQ(BootSetup::FrequencyCode(13.56F), 1356);
    EXPECT_EQ(BootSetup::FrequencyCode(11.0592F), 1105);
    EXPECT_EQ(BootSetup::FrequencyCode(12.0F), 1200);
    EXPECT_EQ(BootSetup::FrequencyCode(0.0F), 0);
    // Beyond 16 bits the low bits are sent; beyond any integer, nothing undefined.
    EXPECT_EQ(BootSetup::FrequencyCode(700.0F), 70000 & 0xFFFF);
    // Infinity, NaN and 3.0e30, once scaled, all map to 0.
    EXPECT_EQ(BootSetup::FrequencyCode(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(BootSetup::FrequencyCode(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(BootSetup::FrequencyCode(3.0e30F), 0);
}

// The alternative form changes only the first byte, from 0x52 to 0xFF. The checksum moves by the
// same amount the other way: 0xAA - 0xAD = 0xFD modulo 256. The 256-byte length is sent as 00 00
// 01 00.
TEST(BootPacketTest, MemoryReadInBothCommandForms)
{
    EXPECT_EQ(Hex(MemReadPacket(1, 0xFFFA0000, 256, false)), "52 09 01 FF FA 00 00 00 00 01 00 AA");
    EXPECT_EQ(Hex(MemReadPacket(1, 0xFFFA0000, 256, true)), "FF 09 01 FF FA 00 00 00 00 01 00 FD");
}

TEST(BootPacketTest, LockBitPacketsSendTheLowThreeAddressBytes)
{
    EXPECT_EQ(Hex(LockBitPacket(bootcode::kReadLockBitStatus, 0xFFFEFFFF)), "71 04 01 FE FF FF 8E");
    // The address 0xFFFEFFFF goes out as FE FF FF, with its top byte dropped. Only the header is
    // compared; the checksum is checked through the zero sum.
    const QByteArray prog = LockBitPacket(bootcode::kProgLockBit, 0xFFFEFFFF);
    EXPECT_EQ(Hex(prog.left(6)), "77 04 01 FE FF FF");
    EXPECT_EQ(BootChecksum(prog), 0);
}

// Sixteen 0xFF bytes go out unchanged between the 60 10 header and the checksum.
TEST(BootPacketTest, IdCodeOfSixteenErasedBytes)
{
    std::array<std::uint8_t, kIdCodeBytes> code{};
    code.fill(0xFF);
    EXPECT_EQ(Hex(IdCodePacket(code)), "60 10 " + Hex(QByteArray(16, '\xFF')) + " A0");
}

TEST(BootPacketTest, ProgrammingUnitAndEndOfProgramming)
{
    std::array<std::uint8_t, 256> unit{};
    std::iota(unit.begin(), unit.end(), 0);
    const QByteArray packet = ProgramPacket(0xFFFC0100, unit);
    // 262 bytes: one command byte, four address bytes, 256 data bytes and the checksum.
    ASSERT_EQ(packet.size(), 262);
    EXPECT_EQ(Hex(packet.left(7)), "50 FF FC 01 00 00 01");
    // Index 260 is the last data byte, unit[255], which iota filled with 255.
    EXPECT_EQ(static_cast<std::uint8_t>(packet[260]), 0xFF);
    EXPECT_EQ(BootChecksum(packet), 0);
    // The end form carries no data, even when some are given.
    EXPECT_EQ(Hex(ProgramPacket(kEndAddress, unit)), "50 FF FF FF FF B4");
    EXPECT_EQ(Hex(ProgramPacket(kEndAddress, {})), "50 FF FF FF FF B4");
}

TEST(BootPacketTest, ProgrammingPacketBuiltIntoAUsedBufferIsTheSame)
{
    std::array<std::uint8_t, 256> unit{};
    std::iota(unit.begin(), unit.end(), 3);
    const std::array<std::uint8_t, 5> shortUnit{1, 2, 3, 4, 5};
    const struct {
        std::uint32_t address;
        std::span<const std::uint8_t> data;
    } cases[] = {{0xFFFC0100, unit}, {kEndAddress, {}}, {0xFFFC0200, shortUnit}, {0xFFFFBF00, unit}};
    // The buffer starts longer than any packet and filled with 0x77, so the builder must resize
    // and overwrite it. Each case reuses what the previous one left, including a short five-byte
    // unit and the end form.
    QByteArray packet = QByteArray(300, '\x77');  // what a previous unit left
    for (const auto& c : cases) {
        BuildProgramPacket(packet, c.address, c.data);
        EXPECT_EQ(Hex(packet), Hex(ProgramPacket(c.address, c.data))) << c.address;
    }
}

TEST(BootPacketTest, EraseBlockPackets)
{
    // Worked example: 58 + 01 + 04 = 0x5D, so the checksum is 0xA3.
    EXPECT_EQ(Hex(BlockErasePacket(kEndBlock)), "58 01 FF A8");
    EXPECT_EQ(Hex(BlockErasePacket(4)), "58 01 04 A3");
    EXPECT_EQ(Hex(BlockEraseAtPacket(kEndAddress)), "59 04 FF FF FF FF A7");
    EXPECT_EQ(Hex(BlockEraseAtPacket(0xFFFFB800)), "59 04 FF FF B8 00 ED");
}

TEST(BootPacketTest, DataPacketSizeIsOneUnsignedByte)
{
    const QByteArray data(255, '\x01');
    const QByteArray packet = DataPacket(0x60, std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), 255));
    // 258 bytes: the command, the size byte and the checksum around 255 data bytes. The size byte
    // must read back as 255, not as a negative value.
    ASSERT_EQ(packet.size(), 258);
    EXPECT_EQ(static_cast<std::uint8_t>(packet[1]), 255);
    EXPECT_EQ(BootChecksum(packet), 0);
}

TEST(BootPacketTest, InquiryReplyCodes)
{
    const struct {
        std::uint8_t command;
        std::uint8_t reply;
    } cases[] = {{0x20, 0x30}, {0x21, 0x31}, {0x22, 0x32}, {0x23, 0x33}, {0x24, 0x34}, {0x25, 0x35}, {0x27, 0x37},
                 {0x2A, 0x3A}, {0x2B, 0x3B}, {0x4A, 0x5A}, {0x4B, 0x5B}, {0x4F, 0x5F}, {0x61, 0x71}};
    // In every listed case the reply code is the command code plus 0x10.
    for (const auto& c : cases) {
        EXPECT_EQ(bootcode::InquiryReply(c.command), c.reply) << int{c.command};
    }
}

}  // namespace
}  // namespace kx4
