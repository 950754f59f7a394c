// The range test shared by both readers: where a record's data goes by its first
// address, what is skipped silently and what stops the load.
#include "WindowWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx4 {
namespace {

constexpr int kRomSize256K = 11;
constexpr int kRomSize512K = 14;
constexpr int kRomSize2M = 18;

using Placement = WindowWriter::Placement;

std::vector<std::uint8_t> Bytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    return bytes;
}

TEST(WindowWriterTest, PlacementByFirstAddress)
{
    const struct {
        std::uint32_t address;
        std::size_t length;
        Placement placement;
        std::size_t written;  // bytes counted
    } cases[] = {
        {0xFFFC0000, 16, Placement::Written, 16},
        {0xFFFFFFF0, 16, Placement::Written, 16},  // ends exactly at the window's end
        {0xFFFFFFF8, 16, Placement::Written, 8},   // cut at the window's end
        {0xFFFFFFFF, 4, Placement::Written, 1},
        {0xFFFC0000, 0, Placement::Written, 0},
        {0xFFFBFFF8, 16, Placement::OutOfRange, 0},  // starts below the window, even if it runs into it
        {0x00000000, 16, Placement::OutOfRange, 0},
        {0x000FFEFF, 16, Placement::OutOfRange, 0},
        {0x000FFF00, 16, Placement::Skipped, 0},  // bits 8-19 all set
        {0x000FFFFF, 16, Placement::Skipped, 0},
        {0x12FFFFAB, 16, Placement::Skipped, 0},
        {0x12FFF3AB, 16, Placement::OutOfRange, 0},
        {0xFFEFFF00, 16, Placement::Skipped, 0},
        {0x00100000, 16, Placement::OutOfRange, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " len " << c.length);
        FirmwareImage image;
        image.SelectTargetDevice(kCpuRX231, kRomSize256K);
        image.ClearImage();
        WindowWriter writer(image);
        const std::vector<std::uint8_t> data = Bytes(c.length);

        EXPECT_EQ(writer.Place(c.address, data), c.placement);

        EXPECT_EQ(writer.Total(), c.written);
        EXPECT_EQ(image.Size(), 0x40000u);
        const std::size_t offset = c.address - 0xFFFC0000u;
        for (std::size_t i = 0; i < c.written; ++i) {
            EXPECT_EQ(image.ByteAt(offset + i), data[i]);
        }
        if (c.written == 0) {
            EXPECT_EQ(std::count(image.Bytes().begin(), image.Bytes().end(), 0xFF), 0x40000);
        }
    }
}

// After a larger ROM size is chosen the image is shorter than the window; writes
// may grow it, but never past the window's end.
TEST(WindowWriterTest, ImageShorterThanWindowGrowsAtMostToTheWindow)
{
    for (int romSize : {kRomSize512K, kRomSize2M}) {
        FirmwareImage image;
        image.ClearImage();  // 256K
        image.SelectTargetDevice(kCpuRX231, romSize);
        WindowWriter writer(image);

        EXPECT_EQ(writer.Place(image.RomStartAddress(), Bytes(16)), Placement::Written);
        EXPECT_EQ(image.Size(), 0x40000u);
        EXPECT_EQ(writer.Place(0xFFFFFFF8, Bytes(16)), Placement::Written);
        EXPECT_EQ(image.Size(), image.WindowSize());
        EXPECT_EQ(image.ByteAt(image.WindowSize() - 1), 0x17);
        EXPECT_EQ(image.ByteAt(0x40000), 0xFF);
        EXPECT_EQ(writer.Total(), 24u);
    }
}

}  // namespace
}  // namespace kx4
