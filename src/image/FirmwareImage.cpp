/*
 * Maps each ROM size index to the first MCU address of its flash window, and keeps the PC-side
 * buffer in step with that window. SelectTargetDevice sets the window and ClearImage sizes and
 * erases the buffer to it. The checksum and the entry-code check read through ByteAt, so offsets
 * past the buffer count as erased 0xFF.
 */
#include "FirmwareImage.h"

#include "Crc16X25.h"

#include <algorithm>
#include <array>

namespace kx4 {
namespace {

struct RomSizeRow {
    std::string_view name;
    std::uint32_t start;  // 0 = no window of its own
};

constexpr std::uint32_t kFallbackWindowStart = 0xFFFF0000;  // the 64K window

constexpr std::array<RomSizeRow, kRomSizeIndexCount> kRomSizes{{
    {"4K", 0},
    {"8K", 0},
    {"12K", 0},
    {"16K", 0},
    {"24K", 0},
    {"32K", 0xFFFF8000},
    {"48K", 0xFFFF4000},
    {"64K", 0xFFFF0000},
    {"96K", 0xFFFE8000},
    {"128K", 0xFFFE0000},
    {"192K", 0},
    {"256K", 0xFFFC0000},
    {"320K", 0},
    {"384K", 0xFFFA0000},
    {"512K", 0xFFF80000},
    {"768K", 0xFFF40000},
    {"1M", 0xFFF00000},
    {"1.5M", 0xFFE80000},
    {"2M", 0xFFE00000},
}};

}  // namespace

std::string_view RomSizeName(int romSizeIndex)
{
    if (romSizeIndex < 0 || romSizeIndex >= kRomSizeIndexCount) {
        return {};
    }
    return kRomSizes[static_cast<std::size_t>(romSizeIndex)].name;
}

int RomSizeIndexFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kRomSizes.size(); ++i) {
        if (kRomSizes[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::uint32_t RomStartAddressFor(int romSizeIndex)
{
    if (romSizeIndex < 0 || romSizeIndex >= kRomSizeIndexCount) {
        return kFallbackWindowStart;
    }
    const std::uint32_t start = kRomSizes[static_cast<std::size_t>(romSizeIndex)].start;
    // A zero start means the size has no window of its own: "4K" and "192K" both get 0xFFFF0000,
    // as does any index out of range.
    return start != 0 ? start : kFallbackWindowStart;
}

void FirmwareImage::SelectTargetDevice(int cpuType, int romSizeIndex)
{
    cpuType_ = cpuType;
    romSizeIndex_ = romSizeIndex;
    // The window changes here, but the buffer keeps its size and bytes until ClearImage.
    romStart_ = RomStartAddressFor(romSizeIndex);
}

void FirmwareImage::ClearImage()
{
    bytes_.assign(WindowSize(), kErased);
    position_ = 0;
    loaded_ = false;
}

std::uint16_t FirmwareImage::ImageChecksum() const
{
    // With the default 256K window at 0xFFFC0000, the CRC covers 0xFFFFBFFF - 0xFFFC0000 + 1 =
    // 0x3C000 bytes and leaves the top 16 KiB out.
    const std::size_t covered = std::size_t{kCrcEndAddress - romStart_} + 1;
    const std::size_t inBuffer = std::min(covered, bytes_.size());
    std::uint16_t reg = Crc16X25::Update(Crc16X25::kInitial, std::span(bytes_).first(inBuffer));
    // Bytes the buffer lacks are fed in as erased flash, so a short buffer checksums like one
    // padded with 0xFF.
    reg = Crc16X25::UpdateRepeated(reg, kErased, covered - inBuffer);
    return Crc16X25::Finish(reg);
}

void FirmwareImage::Read(std::span<std::uint8_t> out)
{
    for (std::uint8_t& b : out) {
        b = ByteAt(position_++);
    }
}

void FirmwareImage::WriteAt(std::size_t offset, std::span<const std::uint8_t> data)
{
    if (data.empty()) {
        return;
    }
    // Growing pads any gap between the old end and offset with 0xFF before the copy.
    if (offset + data.size() > bytes_.size()) {
        bytes_.resize(offset + data.size(), kErased);
    }
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void FirmwareImage::Fill(std::uint8_t value)
{
    std::fill(bytes_.begin(), bytes_.end(), value);
}

bool CarriesEntryCode(const FirmwareImage& image, std::string_view entryCode)
{
    for (std::size_t i = 0; i < entryCode.size(); ++i) {
        if (image.ByteAt(kEntryCodeOffset + i) != static_cast<std::uint8_t>(entryCode[i])) {
            return false;
        }
    }
    // The byte right after the code must be the NUL; an empty code checks only that byte.
    return image.ByteAt(kEntryCodeOffset + entryCode.size()) == 0;
}

}  // namespace kx4
