/*
 * Maps speed indices to serial bit rates and back through one five-entry table.
 */
#include "SpeedIndex.h"

#include <array>

namespace kx4 {
namespace {

constexpr std::array<int, kSpeedIndexCount> kBitRates{9600, 19200, 38400, 57600, 115200};

}  // namespace

int BitRateOf(SpeedIndex index)
{
    const int i = ToInt(index);
    if (i < 0 || i >= kSpeedIndexCount) {
        return 0;
    }
    return kBitRates[static_cast<std::size_t>(i)];
}

bool SpeedIndexOfBitRate(int bitRate, SpeedIndex& index)
{
    // Linear search: 38400 gives index 2. A rate not in the table returns false and leaves index
    // untouched.
    for (int i = 0; i < kSpeedIndexCount; ++i) {
        if (kBitRates[static_cast<std::size_t>(i)] == bitRate) {
            index = SpeedIndexFromInt(i);
            return true;
        }
    }
    return false;
}

}  // namespace kx4
