#pragma once

#include "FirmwareImage.h"
#include "McuProfile.h"

#include <cstdint>

namespace kx4 {

// The MCU group of the settings: the device, its ROM size, clock and bit rate for the
// boot program. The boot-mode set-up works on a copy of its own.
struct McuSettings {
    std::int32_t BpsMode = 4;  // a SpeedIndex, 115.2 kbit/s
    std::uint8_t teibai1 = 4;
    std::uint8_t teibai2 = 2;
    float freq = 1356 / 100.0F;
    std::int32_t BPSspeed = 115200;
    std::int32_t fCPUType = kCpuRX231;
    std::int32_t fROMSize = kDefaultRomSizeIndex;
};

}  // namespace kx4
