#pragma once

#include "SpeedIndex.h"

#include <cstdint>

namespace kx4::xport {

// UDP configuration messages of the device server: three zero bytes and a command
// byte, sent to (and answered from) the configuration port.
inline constexpr int kHeaderLength = 4;
inline constexpr int kCommandIndex = 3;
inline constexpr std::uint8_t kSetupQuery = 0xF8;
inline constexpr std::uint8_t kSetupReply = 0xF9;
inline constexpr std::uint8_t kSetupWrite = 0xFD;
inline constexpr std::uint8_t kWriteAck = 0xFB;
inline constexpr std::uint8_t kDeviceInfo = 0xF7;

// The setup reply carries the 120-byte setup record after its header; the tool hands
// the record back unchanged but for the serial speed code.
inline constexpr int kSetupRecordLength = 120;
inline constexpr int kSetupReplyLength = kHeaderLength + kSetupRecordLength;  // 124
inline constexpr int kWriteAckLength = 4;
// Record byte 17 (datagram byte 21): low nibble = serial speed code, high nibble kept.
inline constexpr int kSpeedByteIndex = kHeaderLength + 17;

// Device information datagram fields.
inline constexpr int kDeviceInfoLength = 30;
inline constexpr int kInfoMinorIndex = 6;  // high nibble
inline constexpr int kInfoMajorIndex = 7;
inline constexpr int kInfoIdIndex = 8;    // two ASCII characters
inline constexpr int kInfoMacIndex = 24;  // six bytes
inline constexpr int kMacLength = 6;

// The answer a request is waiting for: its command byte and the length it must have
// at least. A request without a known answer takes any datagram of that length.
struct AnswerShape {
    bool commandKnown = false;
    std::uint8_t command = 0;
    int length = kHeaderLength;
};
AnswerShape AnswerTo(std::uint8_t request);

// Speed code of the serial port for a SpeedIndex (9600, 19200, 38400, 57600, 115200);
// an index out of range gets the 19200 code.
std::uint8_t SpeedCodeOf(SpeedIndex speed);

}  // namespace kx4::xport
