/*
 * Checks the firmware image model: the CRC-16/X.25 routine, how a ROM size index picks a window
 * that always ends at 0xFFFFFFFF, the device code per MCU type, the erased fill, which bytes the
 * checksum covers, and the shipped reader firmware and resources. Each test builds its own
 * FirmwareImage. Where a window other than the default is wanted, SelectTargetDevice comes before
 * ClearImage, because ClearImage sizes the erased image from the window selected at that moment.
 * Tests that select nothing behave as a 256 KiB window.
 */
#include "Crc16X25.h"
#include "EmbeddedResources.h"
#include "FirmwareImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace kx4 {
namespace {

TEST(Crc16X25, StandardCheckValueAndTable)
{
    // "123456789" is the standard check string for CRC catalogues, so a wrong polynomial,
    // reflection or final XOR shows up here before any firmware test runs.
    const std::string_view text = "123456789";
    EXPECT_EQ(Crc16X25::Compute({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0x906E);
    // Traced through the reflected table loop, entry 1 goes 0x8408, 0x4204, 0x2102, 0x1081,
    // 0x8C48, 0x4624, 0x2312, 0x1189 over its eight shifts. Entry 128 has only its top bit set, so
    // the polynomial is XORed in only on the last shift and the entry is the reflected polynomial
    // itself.
    EXPECT_EQ(Crc16X25::TableEntry(1), 0x1189);
    EXPECT_EQ(Crc16X25::TableEntry(128), 0x8408);
}

struct WindowCase {
    int romSizeIndex;
    std::uint32_t start;
    std::size_t size;
};

// GoogleTest calls this overload to name a parameter in failure output, so a failing case reads as
// its index rather than as raw struct bytes.
void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << "index " << c.romSizeIndex;
}

class WindowTable : public ::testing::TestWithParam<WindowCase> {};

// The start is always 0x100000000 minus the window size; for index 6, 49152 = 0xC000 gives
// 0xFFFF4000. The CRC end stays 0xFFFFBFFF whatever the size, so the top 16 KiB never count.
TEST_P(WindowTable, IndexSelectsWindowEndingAtTop)
{
    FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, GetParam().romSizeIndex);
    EXPECT_EQ(image.RomStartAddress(), GetParam().start);
    EXPECT_EQ(image.RomEndAddress(), 0xFFFFFFFFU);
    EXPECT_EQ(image.CrcEndAddress(), 0xFFFFBFFFU);
    EXPECT_EQ(image.WindowSize(), GetParam().size);
}

// Indexes 0, 4, 7, 10 and 12 all fall back to the 64 KiB window; only the other sizes get a window
// of their own.
INSTANTIATE_TEST_SUITE_P(AllSizes, WindowTable,
                         ::testing::Values(WindowCase{0, 0xFFFF0000, 65536}, WindowCase{4, 0xFFFF0000, 65536},
                                           WindowCase{5, 0xFFFF8000, 32768}, WindowCase{6, 0xFFFF4000, 49152},
                                           WindowCase{7, 0xFFFF0000, 65536}, WindowCase{8, 0xFFFE8000, 98304},
                                           WindowCase{9, 0xFFFE0000, 131072}, WindowCase{10, 0xFFFF0000, 65536},
                                           WindowCase{11, 0xFFFC0000, 262144}, WindowCase{12, 0xFFFF0000, 65536},
                                           WindowCase{13, 0xFFFA0000, 393216}, WindowCase{14, 0xFFF80000, 524288},
                                           WindowCase{15, 0xFFF40000, 786432}, WindowCase{16, 0xFFF00000, 1048576},
                                           WindowCase{17, 0xFFE80000, 1572864}, WindowCase{18, 0xFFE00000, 2097152}));

TEST(FirmwareImage, DeviceCodePerMcuType)
{
    FirmwareImage image;
    const std::pair<int, std::string_view> cases[] = {{5, "8a02"}, {6, "7505"}, {7, "7n05"}};
    for (const auto& [type, code] : cases) {
        // Index 11 is passed each time, so only the MCU type can change the device code.
        image.SelectTargetDevice(type, 11);
        EXPECT_EQ(image.DeviceCode(), code) << type;
    }
}

TEST(FirmwareImage, ClearImageFillsWindowWithErasedBytes)
{
    FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, 11);
    image.SetImageLoaded(true);
    // A nonzero position and the loaded flag are set first so the test can show that ClearImage
    // resets both, not just the bytes.
    image.SetPosition(77);
    image.ClearImage();
    // With index 11 the erased image holds 262144 bytes, the 256 KiB window.
    EXPECT_EQ(image.Size(), 262144U);
    EXPECT_EQ(image.Position(), 0U);
    EXPECT_FALSE(image.ImageLoaded());
    for (std::uint8_t b : image.Bytes()) {
        ASSERT_EQ(b, 0xFF);
    }
}

TEST(FirmwareImage, ChecksumOfErasedImageDependsOnWindow)
{
    FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, 11);
    image.ClearImage();
    // The same all-0xFF content gives a different checksum once index 5 shrinks the window, so the
    // CRC runs over the window's range, not over a fixed length.
    EXPECT_EQ(image.ImageChecksum(), 0x399F);
    image.SelectTargetDevice(kCpuRX231, 5);
    image.ClearImage();
    EXPECT_EQ(image.ImageChecksum(), 0xF000);
}

TEST(FirmwareImage, TopSixteenKibibytesDoNotCount)
{
    FirmwareImage image;
    image.ClearImage();
    const std::uint16_t before = image.ImageChecksum();
    const std::uint8_t zeros[16384] = {};
    // 0x3C000 plus 16384 is 0x40000, the end of the default window, so these zeros cover exactly
    // the uncounted top 16 KiB.
    image.WriteAt(0x3C000, zeros);
    EXPECT_EQ(image.ImageChecksum(), before);
    const std::uint8_t one = 0x00;
    // 0x3BFFF is the last offset the CRC covers (0xFFFFBFFF minus the window start 0xFFFC0000), so
    // a single byte here must move the checksum.
    image.WriteAt(0x3BFFF, {&one, 1});
    EXPECT_NE(image.ImageChecksum(), before);
}

TEST(FirmwareImage, LargerWindowKeepsImageAndReadsErasedBeyondIt)
{
    FirmwareImage image;
    image.ClearImage();
    const std::uint8_t data[] = {0x12, 0x34};
    image.WriteAt(0, data);
    const std::uint16_t smallWindowCrc = image.ImageChecksum();

    // Selecting a larger window leaves the loaded bytes and Size() as they were; only the
    // addresses and the CRC range grow.
    image.SelectTargetDevice(kCpuRX231, 14);  // "512K" after start-up
    EXPECT_EQ(image.RomStartAddress(), 0xFFF80000U);
    EXPECT_EQ(image.Size(), 262144U);
    EXPECT_EQ(image.ByteAt(0), 0x12);
    // 524287 lies past the 262144 stored bytes, and reads there give erased 0xFF instead of
    // failing.
    EXPECT_EQ(image.ByteAt(524287), 0xFF);
    EXPECT_NE(image.ImageChecksum(), smallWindowCrc);  // now covers 0xFFF80000.. with erased tail

    std::uint8_t unit[4] = {};
    image.SetPosition(262142);
    // The 4-byte read starts two bytes before the stored end. The bytes past the end read as 0xFF,
    // and the position still advances by all four, from 262142 to 262146.
    image.Read(unit);
    EXPECT_EQ(unit[0], 0xFF);
    EXPECT_EQ(unit[3], 0xFF);
    EXPECT_EQ(image.Position(), 262146U);
}

TEST(EntryCode, IsFoundWhereTheReadersFirmwareCarriesIt)
{
    FirmwareImage image;
    image.ClearImage();
    const QByteArray raw = EmbeddedFirmwareImage();
    image.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(raw.constData()), static_cast<std::size_t>(raw.size())});
    // The code must be followed by a NUL, so a shorter prefix of the same digits is not accepted,
    // and neither is a different last digit.
    EXPECT_TRUE(CarriesEntryCode(image, "408351976"));
    EXPECT_FALSE(CarriesEntryCode(image, "40835197")) << "a NUL must end it";
    EXPECT_FALSE(CarriesEntryCode(image, "408351977"));

    // A 512K window starts 256 KiB lower: the embedded image's code is not at its 0x100.
    FirmwareImage larger;
    // 512K gives a window starting 0x40000 bytes lower. Putting the image at 0x40000 keeps its
    // bytes at their usual addresses but moves the code away from window offset 0x100.
    larger.SelectTargetDevice(kCpuRX231, RomSizeIndexFromName("512K"));
    larger.ClearImage();
    larger.WriteAt(0x40000,
                   {reinterpret_cast<const std::uint8_t*>(raw.constData()), static_cast<std::size_t>(raw.size())});
    EXPECT_FALSE(CarriesEntryCode(larger, "408351976"));
}

TEST(EmbeddedImage, LayoutAsShipped)
{
    const QByteArray raw = EmbeddedFirmwareImage();
    ASSERT_EQ(raw.size(), 262144);
    const auto* b = reinterpret_cast<const std::uint8_t*>(raw.constData());
    // Ten bytes are compared so that the terminating NUL is checked along with the digits.
    EXPECT_EQ(std::memcmp(b + 0x100, "408351976\0", 10), 0);
    EXPECT_EQ(b[0x3BF7E], 0x56);
    EXPECT_EQ(b[0x3BF7F], 0x13);
    for (int w = 0; w < 32; ++w) {
        const std::size_t at = 0x3BF80 + 4 * static_cast<std::size_t>(w);
        // The top byte is widened to 32 bits before the shift by 24, because an int promoted from
        // a byte of 0x80 or more would overflow.
        const std::uint32_t word = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
        // These 32 words fill 0x3BF80 to 0x3BFFF, ending just where the uncounted top 16 KiB
        // begins. Each word is erased or an address inside the 256 KiB window, and the last is the
        // window start itself.
        EXPECT_TRUE(word == 0xFFFFFFFFU || word >= 0xFFFC0000U) << w;
        if (w == 31) {
            EXPECT_EQ(word, 0xFFFC0000U);
        }
    }
    // The top 16 KiB is zero, not erased flash, which is why ChecksumOfErasedImage and this image
    // differ there.
    for (std::size_t i = 0x3C000; i < 0x40000; ++i) {
        ASSERT_EQ(b[i], 0x00) << i;
    }
    // Program and constant data end at 0x14CDF; above them only the fixed
    // records differ from erased flash.
    EXPECT_NE(b[0x14CDF], 0xFF);
    for (std::size_t i = 0x14CE0; i < 0x3BF7E; ++i) {
        ASSERT_EQ(b[i], 0xFF) << i;
    }
    // Realistic content: many distinct byte values and erased gaps of whole units.
    int blankUnits = 0;
    // 0x14C units of 256 bytes cover offsets 0 to 0x14BFF. The partly used unit holding the
    // program's last byte at 0x14CDF is left out.
    for (std::size_t unit = 0; unit < 0x14C; ++unit) {
        bool blank = true;
        for (std::size_t i = 0; i < 256 && blank; ++i) {
            blank = b[unit * 256 + i] == 0xFF;
        }
        blankUnits += blank ? 1 : 0;
    }
    // Between 3 and 165 blank units: the image has some erased gaps but is not mostly empty.
    EXPECT_GT(blankUnits, 2);
    EXPECT_LT(blankUnits, 0x14C / 2);
}

TEST(EmbeddedResources, SoundsAreWaveAndVersionIsSet)
{
    for (const QByteArray& wave : {SuccessSound(), FailureSound()}) {
        // 44 bytes is the size of a canonical WAVE header, so each sound must carry at least some
        // data after it.
        ASSERT_GT(wave.size(), 44);
        EXPECT_EQ(wave.left(4), "RIFF");
        EXPECT_EQ(wave.mid(8, 4), "WAVE");
    }
    EXPECT_FALSE(ProductVersion().isEmpty());
    // An unknown resource name throws ResourceError instead of returning empty bytes.
    EXPECT_THROW(EmbeddedResource(QStringLiteral("NoSuchResource")), ResourceError);
}

}  // namespace
}  // namespace kx4
