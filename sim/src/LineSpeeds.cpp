/*
 * Maps serial speeds to and from the device server's speed codes by a linear scan of one five-row
 * table, so all three lookups agree.
 */
#include "LineSpeeds.h"

#include <array>
#include <utility>

namespace kx4sim {

namespace {
constexpr std::array<std::pair<int, int>, 5> kSpeedCodes{{
    {9600, 2},
    {19200, 1},
    {38400, 0},
    {57600, 9},
    {115200, 8},
}};
}

bool isLineSpeed(int baud)
{
    for (auto [speed, code] : kSpeedCodes)
        if (speed == baud)
            return true;
    return false;
}

std::optional<int> speedFromCode(int code)
{
    for (auto [speed, c] : kSpeedCodes)
        if (c == code)
            return speed;
    return std::nullopt;
}

int codeFromSpeed(int baud)
{
    for (auto [speed, code] : kSpeedCodes)
        if (speed == baud)
            return code;
    // A baud outside the table yields -1, while speedFromCode reports a miss with nullopt.
    return -1;
}

}  // namespace kx4sim
