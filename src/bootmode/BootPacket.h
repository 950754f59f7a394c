#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <string_view>

namespace kx4 {

// Command and reply codes of the RX boot program, plus the two single-byte
// commands (0x9D, 0x9F) that the reader/writer's boot program adds.
namespace bootcode {
inline constexpr std::uint8_t kSupportDevice = 0x20;
inline constexpr std::uint8_t kClockInfo = 0x21;
inline constexpr std::uint8_t kTeibaiInfo = 0x22;
inline constexpr std::uint8_t kGetClockInfo = 0x23;
inline constexpr std::uint8_t kBootAreaInfo = 0x24;
inline constexpr std::uint8_t kUserAreaInfo = 0x25;
inline constexpr std::uint8_t kWriteSizeInfo = 0x27;
inline constexpr std::uint8_t kDataAreaChk = 0x2A;
inline constexpr std::uint8_t kDataAreaInfo = 0x2B;
inline constexpr std::uint8_t kBootProgInfo = 0x4F;
inline constexpr std::uint8_t kUserBootSumCheck = 0x4A;
inline constexpr std::uint8_t kUserAreaSumCheck = 0x4B;
inline constexpr std::uint8_t kDataSumCheck = 0x61;
inline constexpr std::uint8_t kDeviceSelect = 0x10;
inline constexpr std::uint8_t kSelectClockMode = 0x11;
inline constexpr std::uint8_t kSelectBitRate = 0x3F;
inline constexpr std::uint8_t kEraseStatusSet = 0x40;
inline constexpr std::uint8_t kIdCodeCheck = 0x60;
inline constexpr std::uint8_t kSelUserBootArea = 0x42;
inline constexpr std::uint8_t kSelUserArea = 0x43;
inline constexpr std::uint8_t kWrite256Bytes = 0x50;
inline constexpr std::uint8_t kSelErase = 0x48;
inline constexpr std::uint8_t kBlockErase = 0x58;
inline constexpr std::uint8_t kBlockEraseAt = 0x59;
inline constexpr std::uint8_t kMemRead = 0x52;
inline constexpr std::uint8_t kMemReadAlternative = 0xFF;
inline constexpr std::uint8_t kUserBootBlankCheck = 0x4C;
inline constexpr std::uint8_t kUserAreaBlankCheck = 0x4D;
inline constexpr std::uint8_t kReadLockBitStatus = 0x71;
inline constexpr std::uint8_t kProgLockBit = 0x77;
inline constexpr std::uint8_t kEnLockBit = 0x7A;
inline constexpr std::uint8_t kDisaLockBit = 0x75;
inline constexpr std::uint8_t kRestartReader = 0x9D;
inline constexpr std::uint8_t kImageCrc = 0x9F;

inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kIdCodeRequired = 0x16;  // state-transition status: send the ID code
inline constexpr std::uint8_t kLockBitNegative = 0xF1;
inline constexpr std::uint8_t kMatchByte = 0x00;
inline constexpr std::uint8_t kMatchConfirm = 0x55;
inline constexpr std::uint8_t kMatchConfirmed = 0xE6;
inline constexpr std::uint8_t kMemReadReply = 0x52;
// Sized responses answer an inquiry with its code plus 0x10 (0x61 answers 0x71).
inline constexpr std::uint8_t InquiryReply(std::uint8_t command)
{
    return static_cast<std::uint8_t>(command == kDataSumCheck ? 0x71 : command + 0x10);
}
}  // namespace bootcode

inline constexpr int kProgramUnitBytes = 256;
inline constexpr int kIdCodeBytes = 16;
// Address of the end-of-programming / end-of-erasure forms.
inline constexpr std::uint32_t kEndAddress = 0xFFFFFFFF;
inline constexpr std::uint8_t kEndBlock = 0xFF;
// Offset of the ID code inside its packet (after command and size): masked in dumps.
inline constexpr int kIdCodePacketOffset = 2;

// Two's complement of the 8-bit sum: a whole packet, checksum included, sums to 0.
std::uint8_t BootChecksum(std::span<const std::uint8_t> bytes);
std::uint8_t BootChecksum(const QByteArray& bytes);

// Builders of the packets the host sends; every multi-byte number is big-endian.
QByteArray BareCommand(std::uint8_t command);
// Command, size, data, checksum. The size is one unsigned byte: at most 255 data bytes.
QByteArray DataPacket(std::uint8_t command, std::span<const std::uint8_t> data);
QByteArray DeviceSelectPacket(std::string_view deviceCode);
QByteArray ClockModePacket(std::uint8_t mode);
QByteArray NewBitRatePacket(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1, std::uint8_t ratio2);
QByteArray IdCodePacket(std::span<const std::uint8_t> code);
// 0x50, address, 256 data bytes, checksum; for kEndAddress only 50 FF FF FF FF SUM.
QByteArray ProgramPacket(std::uint32_t address, std::span<const std::uint8_t> unit);
// The same into `packet`, reusing its allocation (the programming loop's buffers).
void BuildProgramPacket(QByteArray& packet, std::uint32_t address, std::span<const std::uint8_t> unit);
QByteArray BlockErasePacket(std::uint8_t block);
QByteArray BlockEraseAtPacket(std::uint32_t address);
QByteArray MemReadPacket(std::uint8_t area, std::uint32_t address, std::uint32_t size, bool alternative);
// Lock-bit status and programming carry area 1 and the low three address bytes.
QByteArray LockBitPacket(std::uint8_t command, std::uint32_t address);

}  // namespace kx4
