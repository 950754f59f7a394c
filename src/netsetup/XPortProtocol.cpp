#include "XPortProtocol.h"

#include <array>

namespace kx4::xport {

std::uint8_t SpeedCodeOf(SpeedIndex speed)
{
    const int speedIndex = ToInt(speed);
    static constexpr std::array<std::uint8_t, 5> kCodes{2, 1, 0, 9, 8};
    constexpr std::uint8_t kFallbackCode = 1;
    if (speedIndex < 0 || speedIndex >= static_cast<int>(kCodes.size())) {
        return kFallbackCode;
    }
    return kCodes[static_cast<std::size_t>(speedIndex)];
}

AnswerShape AnswerTo(std::uint8_t request)
{
    switch (request) {
        case kSetupQuery:
            return {true, kSetupReply, kSetupReplyLength};
        case kSetupWrite:
            return {true, kWriteAck, kWriteAckLength};
        default:
            return {};
    }
}

}  // namespace kx4::xport
