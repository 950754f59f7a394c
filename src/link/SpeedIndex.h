#pragma once

namespace kx4 {

// The serial speed of the device server and of the reader/writer.
enum class SpeedIndex : int {
    Bps9600 = 0,
    Bps19200 = 1,
    Bps38400 = 2,
    Bps57600 = 3,
    Bps115200 = 4,
};

inline constexpr int kSpeedIndexCount = 5;

// The bit rate of an index; 0 for an index out of range.
int BitRateOf(SpeedIndex index);
// The index of a bit rate, if it has one.
bool SpeedIndexOfBitRate(int bitRate, SpeedIndex& index);
// The index for a number kept in the settings (BpsMode, a radio group's item).
inline SpeedIndex SpeedIndexFromInt(int value)
{
    return static_cast<SpeedIndex>(value);
}
inline int ToInt(SpeedIndex index)
{
    return static_cast<int>(index);
}

}  // namespace kx4
