#pragma once

#include "McuSettings.h"
#include "Settings.h"

#include <cstdint>

namespace kx4 {

class BootProtocol;
class ByteLink;

// The opening of the boot-mode exchange: bit-rate matching, device and clock-mode
// selection, the new bit rate with the switch of the link to 115200 bit/s, and the
// transition to the program/erase command state with the ID code check.
class BootSetup {
public:
    // `settings` is the controller's MCU group, `keys` the ID codes to offer.
    BootSetup(BootProtocol& protocol, McuSettings& settings, const ProtocolKeys& keys);

    // Expects the boot program listening, the device server at 19200 bit/s and the
    // link open. On the RX231 it leaves ratios 2 and 1 in the MCU settings.
    bool SetupBootMode();
    // New bit rate, then the link is switched to 115200 bit/s whatever was asked
    // for, reopened and confirmed with 0x06 (whose answer is not examined).
    bool SelectBitRate(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1, std::uint8_t ratio2);
    // Sends an ID code only when the boot program asks for one: the primary or the
    // fallback code first, the other one if the first is refused.
    bool CheckIdCode(bool primaryFirst);

    // Values of the new-bit-rate packet: bit/s / 100, and MHz x 100 truncated.
    static std::uint16_t RateCode(std::int32_t bitsPerSecond);
    static std::uint16_t FrequencyCode(float megahertz);

private:
    void LogSettingLines(std::uint16_t rate);

    BootProtocol& protocol_;
    ByteLink& link_;
    McuSettings& settings_;
    const ProtocolKeys& keys_;
};

}  // namespace kx4
