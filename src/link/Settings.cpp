/*
 * Maps a speed index number from the settings to its serial bit rate, giving 0 for any number
 * outside 0 to 4.
 */
#include "Settings.h"

#include <array>

namespace kx4 {

int BitRateOfSpeedIndex(int speedIndex)
{
    static constexpr std::array<int, kSpeedIndexCount> kRates{9600, 19200, 38400, 57600, 115200};
    if (speedIndex < 0 || speedIndex >= kSpeedIndexCount) {
        return 0;
    }
    return kRates[static_cast<std::size_t>(speedIndex)];
}

}  // namespace kx4
