#pragma once

#include "SpeedIndex.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kx4::xport {

// UDP configuration messages of the device server: three zero bytes and a command
// byte, sent to (and answered from) the configuration port.
inline constexpr int kHeaderLength = 4;
inline constexpr int kCommandIndex = 3;
inline constexpr std::uint8_t kSetupQuery = 0xF8;
inline constexpr std::uint8_t kSetupReply = 0xF9;
inline constexpr std::uint8_t kSetupWrite = 0xFD;
inline constexpr std::uint8_t kWriteAck = 0xFB;
inline constexpr std::uint8_t kDeviceInfoQuery = 0xF6;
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

// What a device-information datagram says of its device server, as sent.
struct DeviceInfo {
    std::array<std::uint8_t, 2> id{};  // two ASCII characters
    std::uint8_t firmwareMajor = 0;    // a number 0-9
    std::uint8_t firmwareMinor = 0;    // 0-15
    std::array<std::uint8_t, kMacLength> mac{};

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};
// The fields of a device-information datagram (byte 3 = F7, at least 30 bytes).
std::optional<DeviceInfo> ParseDeviceInfo(int length, const std::uint8_t* bytes);
// The device ID, firmware version ("6.5") and MAC address ("00-20-4A-12-34-56") as the
// log shows them: every byte as the character of its code.
QString DeviceIdText(const DeviceInfo& info);
QString FirmwareText(const DeviceInfo& info);
QString MacText(const DeviceInfo& info);
// The firmware version as a person reads it ("6.5"): only when both of its bytes are
// digits 0-9; anything else (FF FF would read "/.?") is no version.
std::optional<QString> FirmwareVersionText(const DeviceInfo& info);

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
// The serial speed of a speed code (the low nibble of record byte 17); none for a code
// no speed has.
std::optional<SpeedIndex> SpeedOfCode(std::uint8_t code);

}  // namespace kx4::xport
