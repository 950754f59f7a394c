/*
 * Assembles and sums the reader/writer's frames. BuildRwFrame lays out the header, data and ETX,
 * then asks FrameChecksum for the sum before appending it and the CR.
 */
#include "RwFrame.h"

#include <algorithm>

namespace kx4 {

std::uint8_t FrameChecksum(const QByteArray& frame)
{
    if (frame.size() <= rwframe::kLengthIndex) {
        return 0;
    }
    const int dataLength = static_cast<std::uint8_t>(frame[rwframe::kLengthIndex]);
    // n + 5 covers STX, address, command, length, n data bytes and ETX; for the model name query
    // (n 1) the sum 02+00+4F+01+93+03 is 0xE8.
    const int summed = std::min(static_cast<int>(frame.size()), dataLength + 5);
    unsigned sum = 0;
    for (int i = 0; i < summed; ++i) {
        sum += static_cast<std::uint8_t>(frame[i]);
    }
    return static_cast<std::uint8_t>(sum & 0xFFU);
}

QByteArray BuildRwFrame(std::uint8_t command, const QByteArray& data)
{
    QByteArray frame;
    frame.reserve(data.size() + rwframe::kOverhead);
    frame.append(static_cast<char>(rwframe::kStx));
    frame.append(static_cast<char>(rwframe::kAddress));
    frame.append(static_cast<char>(command));
    frame.append(static_cast<char>(static_cast<std::uint8_t>(data.size())));
    frame.append(data);
    frame.append(static_cast<char>(rwframe::kEtx));
    frame.append(static_cast<char>(FrameChecksum(frame)));
    frame.append(static_cast<char>(rwframe::kCr));
    return frame;
}

}  // namespace kx4
