/*
 * Turns the device server's UDP configuration datagrams into values and log text, and maps serial
 * speeds to the speed codes the setup record holds. ParseDeviceInfo checks a device-information
 * datagram and lifts out its fields; DeviceIdText, FirmwareText, MacText and FirmwareVersionText
 * format what it returns. SpeedCodeOf and SpeedOfCode translate in both directions through one
 * shared code table. AnswerTo gives the command byte and minimum length that TXPortUDP waits for
 * after sending a request.
 */
#include "XPortProtocol.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace kx4::xport {
namespace {

// Speed codes in SpeedIndex order: 9600, 19200, 38400, 57600, 115200 bit/s.
constexpr std::array<std::uint8_t, kSpeedIndexCount> kCodes{2, 1, 0, 9, 8};

}  // namespace

std::optional<DeviceInfo> ParseDeviceInfo(int length, const std::uint8_t* bytes)
{
    // The header length is checked before byte 3 is read, so a short datagram is never read past
    // its end. The 30-byte minimum covers every field up to the MAC's last byte, at 24 + 6 - 1 =
    // 29.
    if (length < kHeaderLength || bytes[kCommandIndex] != kDeviceInfo || length < kDeviceInfoLength) {
        return std::nullopt;
    }
    DeviceInfo info;
    std::copy_n(bytes + kInfoIdIndex, info.id.size(), info.id.begin());
    info.firmwareMajor = bytes[kInfoMajorIndex];
    // The minor version is the high nibble of byte 6, so 0x53 gives 5.
    info.firmwareMinor = static_cast<std::uint8_t>(bytes[kInfoMinorIndex] >> 4);
    std::copy_n(bytes + kInfoMacIndex, info.mac.size(), info.mac.begin());
    return info;
}

QString DeviceIdText(const DeviceInfo& info)
{
    // Each ID byte becomes the Latin-1 character of its code, without any check.
    return QString(QLatin1Char(static_cast<char>(info.id[0]))) + QLatin1Char(static_cast<char>(info.id[1]));
}

QString FirmwareText(const DeviceInfo& info)
{
    // The digits are numbers: their characters are code + 0x30.
    const auto major = static_cast<char>(info.firmwareMajor + 0x30);
    const auto minor = static_cast<char>(info.firmwareMinor + 0x30);
    return QString(QLatin1Char(major)) + QLatin1Char('.') + QLatin1Char(minor);
}

std::optional<QString> FirmwareVersionText(const DeviceInfo& info)
{
    constexpr std::uint8_t kLastDigit = 9;
    // Major 6 with minor 5 gives "6.5". A major of 0xFF gives no version, because FirmwareText
    // would print a non-digit.
    if (info.firmwareMajor > kLastDigit || info.firmwareMinor > kLastDigit) {
        return std::nullopt;
    }
    return FirmwareText(info);
}

QString MacText(const DeviceInfo& info)
{
    QStringList bytes;
    for (const std::uint8_t byte : info.mac) {
        // Each byte becomes two upper-case hex digits, zero-padded, so 0x0A becomes "0A".
        bytes.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
    }
    return bytes.join(QLatin1Char('-'));
}

std::uint8_t SpeedCodeOf(SpeedIndex speed)
{
    const int speedIndex = ToInt(speed);
    constexpr std::uint8_t kFallbackCode = 1;
    if (speedIndex < 0 || speedIndex >= static_cast<int>(kCodes.size())) {
        // Code 1 sits at position 1 of kCodes, which is 19200 bit/s.
        return kFallbackCode;
    }
    return kCodes[static_cast<std::size_t>(speedIndex)];
}

std::optional<SpeedIndex> SpeedOfCode(std::uint8_t code)
{
    const auto* found = std::find(kCodes.begin(), kCodes.end(), code);
    if (found == kCodes.end()) {
        return std::nullopt;
    }
    // The found code's position is its SpeedIndex. For example, code 9 at position 3 gives 57600
    // bit/s.
    return SpeedIndexFromInt(static_cast<int>(found - kCodes.begin()));
}

AnswerShape AnswerTo(std::uint8_t request)
{
    switch (request) {
        case kDeviceInfoQuery:
            return {true, kDeviceInfo, kDeviceInfoLength};
        case kSetupQuery:
            return {true, kSetupReply, kSetupReplyLength};
        case kSetupWrite:
            return {true, kWriteAck, kWriteAckLength};
        // Any other request accepts any command byte in a datagram of at least the header length.
        default:
            return {};
    }
}

}  // namespace kx4::xport
