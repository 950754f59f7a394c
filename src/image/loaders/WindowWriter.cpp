/*
 * Maps a record's MCU address into the image window. An address inside the ROM range is written at
 * its offset, cut to the room left, and counted.
 */
#include "WindowWriter.h"

#include <algorithm>

namespace kx4 {

WindowWriter::Placement WindowWriter::Place(std::uint32_t address, std::span<const std::uint8_t> data)
{
    if (address >= image_.RomStartAddress() && address <= image_.RomEndAddress()) {
        const std::size_t offset = address - image_.RomStartAddress();
        // At offset 0xFF0 in a window of 0x1000 there is room for 16 bytes.
        const std::size_t room = image_.WindowSize() - offset;
        const std::span<const std::uint8_t> kept = data.first(std::min(room, data.size()));
        image_.WriteAt(offset, kept);
        total_ += kept.size();
        return Placement::Written;
    }
    // Needs all bits 8-19 set; 0x...FFE80 fails the test and is refused.
    if ((address & kSilentSkipMask) == kSilentSkipMask) {
        return Placement::Skipped;
    }
    return Placement::OutOfRange;
}

}  // namespace kx4
