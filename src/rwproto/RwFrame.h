#pragma once

#include <QByteArray>

#include <cstdint>

namespace kx4 {

// The reader/writer's command frame: STX, address, command, n, n data bytes, ETX,
// sum, CR. A reply has the same shape with a status byte in place of the command.
namespace rwframe {
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kAddress = 0x00;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kCommandQuery = 0x4F;    // "O": read or query
inline constexpr std::uint8_t kCommandExecute = 0x4E;  // "N": set or execute
inline constexpr std::uint8_t kStatusAccepted = 0x30;  // "0"; any other status is a refusal
inline constexpr int kLengthIndex = 3;
inline constexpr int kOverhead = 7;  // frame length = n + 7

// Sub-commands (first data byte).
inline constexpr std::uint8_t kSubDousaMode = 0x00;
inline constexpr std::uint8_t kSubDousaModeVariant = 0x10;
inline constexpr std::uint8_t kSubEnterBootMode = 0x9B;
inline constexpr std::uint8_t kSubRomVersion = 0x90;
inline constexpr std::uint8_t kSubModelName = 0x93;
}  // namespace rwframe

// Low 8 bits of the sum of the bytes from STX through ETX (n taken from byte 3);
// the CR is not included. Bytes missing from a short frame count as absent.
std::uint8_t FrameChecksum(const QByteArray& frame);

// A complete request frame with its checksum and CR.
QByteArray BuildRwFrame(std::uint8_t command, const QByteArray& data);

}  // namespace kx4
