#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kx4 {

// MCU type codes as the settings carry them.
inline constexpr int kCpuRX231 = 5;
inline constexpr int kCpuRX630 = 6;
inline constexpr int kCpuRX63T = 7;
// The MCU types in the order the settings dialog lists them.
inline constexpr std::array<int, 3> kCpuChoiceOrder{kCpuRX630, kCpuRX63T, kCpuRX231};

enum class EraseAddressing {
    ByAddress,  // 2 KiB blocks addressed by their first address, from the top down
    ByNumber,   // numbered blocks of the device's block table
};

// Everything in which the supported RX devices differ, one row each, so that the
// boot-mode code never branches on a device name.
struct McuProfile {
    int typeCode;
    std::string_view name;
    std::string_view deviceCode;   // 4 ASCII characters sent by the device selection
    std::uint8_t deviceSelectAck;  // acknowledgement of the device selection
    std::uint8_t idCodeAck;        // acknowledgement of an accepted ID code
    std::uint8_t eraseStatusOpen;  // state-transition status when no ID code is asked for
    bool hasClockModeSelection;    // the clock-mode inquiry and selection run in the opening
    bool forcedRatios;             // new bit rate sends frequency 0 and ratios 2, 1
    EraseAddressing erase;
    // By address: size of one erase block; the blocks run down from the top of
    // the window, so the top 16 KiB are its first 16384 / eraseBlockBytes blocks.
    std::uint32_t eraseBlockBytes;
    // By number: blocks 0 .. eraseBlockCount - 1, independent of the ROM size;
    // the blocks below eraseFirstBlockKeepingTop cover the top 16 KiB.
    std::uint8_t eraseBlockCount;
    std::uint8_t eraseFirstBlockKeepingTop;
};

inline constexpr std::uint8_t kEraseStatusNeedsIdCode = 0x16;

// Every supported device, the default (RX231) first.
std::span<const McuProfile> McuProfiles();

// The row for a type code; an unknown code gets the RX231 row (the default device).
const McuProfile& McuProfileFor(int typeCode);

// Parses "RX231" / "RX630" / "RX63T" (case-insensitive); 0 when unknown.
int McuTypeFromName(std::string_view name);

}  // namespace kx4
