#pragma once

#include "McuProfile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kx4 {

// ROM size list of the settings, by index: "4K" ... "2M". Index 11 is "256K".
inline constexpr int kRomSizeIndexCount = 19;
inline constexpr int kDefaultRomSizeIndex = 11;
std::string_view RomSizeName(int romSizeIndex);
int RomSizeIndexFromName(std::string_view name);  // -1 when unknown

// First MCU address of the flash window for a ROM size index. Sizes without a
// window of their own (4K..24K, 192K, 320K) get the 64K window.
std::uint32_t RomStartAddressFor(int romSizeIndex);

// The PC-side copy of the MCU's user flash: a growable byte buffer with a position
// (offset o stands for MCU address RomStartAddress + o), its address window and the
// device selection that goes with it.
class FirmwareImage {
public:
    static constexpr std::uint32_t kRomEndAddress = 0xFFFFFFFF;
    static constexpr std::uint32_t kCrcEndAddress = 0xFFFFBFFF;
    static constexpr std::uint8_t kErased = 0xFF;

    // Sets the device code and the window; never touches the bytes.
    void SelectTargetDevice(int cpuType, int romSizeIndex);
    // Sizes the buffer to the window, fills it with 0xFF, position 0, not loaded.
    void ClearImage();

    // CRC-16/X-25 over RomStartAddress..CrcEndAddress; bytes past the buffer's end
    // (a window larger than the image) count as erased flash.
    std::uint16_t ImageChecksum() const;

    int CpuType() const { return cpuType_; }
    int RomSizeIndex() const { return romSizeIndex_; }
    const McuProfile& Profile() const { return McuProfileFor(cpuType_); }
    std::string_view DeviceCode() const { return Profile().deviceCode; }
    std::uint32_t RomStartAddress() const { return romStart_; }
    std::uint32_t RomEndAddress() const { return kRomEndAddress; }
    std::uint32_t CrcEndAddress() const { return kCrcEndAddress; }
    // Window size in bytes (RomEndAddress - RomStartAddress + 1).
    std::size_t WindowSize() const { return std::size_t{kRomEndAddress - romStart_} + 1; }

    bool ImageLoaded() const { return loaded_; }
    void SetImageLoaded(bool loaded) { loaded_ = loaded; }

    // Stream view.
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = position; }
    // Reads out.size() bytes from the position and advances it; bytes beyond the
    // buffer's end read as 0xFF.
    void Read(std::span<std::uint8_t> out);
    // Writes at an offset, growing the buffer (0xFF-filled) when needed.
    void WriteAt(std::size_t offset, std::span<const std::uint8_t> data);
    void Fill(std::uint8_t value);
    std::uint8_t ByteAt(std::size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : kErased; }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint32_t romStart_ = 0xFFFC0000;
    int cpuType_ = kCpuRX231;
    int romSizeIndex_ = kDefaultRomSizeIndex;
    bool loaded_ = false;
};

// Where the R/W's firmware carries its program-mode entry code, NUL-terminated, as
// an offset into the window: without it the firmware could never be asked into
// program mode again.
inline constexpr std::size_t kEntryCodeOffset = 0x100;

// The image holds `entryCode` and a NUL at kEntryCodeOffset.
bool CarriesEntryCode(const FirmwareImage& image, std::string_view entryCode);

}  // namespace kx4
