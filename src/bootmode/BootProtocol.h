#pragma once

#include "BootPacket.h"
#include "Deadline.h"
#include "McuProfile.h"
#include "Timing.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kx4 {

class ByteLink;
class FirmwareImage;

inline constexpr int kBootResponseBufferSize = 1280;

// A reply as received: response code at 0, then size and data, checksum last.
struct BootBuffer {
    std::array<std::uint8_t, kBootResponseBufferSize> bytes{};
    int length = 0;  // bytes stored by the last read into this buffer

    std::uint8_t operator[](int index) const { return bytes[static_cast<std::size_t>(index)]; }
    // Data bytes of a sized response (after code and size, before the checksum).
    std::span<const std::uint8_t> SizedData() const;
};

// The RX boot-mode packet layer over the byte link: the waits, the reply
// readers, bit-rate matching and the command catalogue, one operation per command.
// Each command empties the receive ring, sends one packet and waits for its reply;
// nothing here retries or logs a result line (the callers do).
class BootProtocol {
public:
    BootProtocol(ByteLink& link, FirmwareImage& image);

    ByteLink& Link() { return link_; }
    // The image to write; its target device is the configured MCU type.
    FirmwareImage& Image() { return image_; }
    // The row of the configured MCU type; every per-device difference comes from it.
    const McuProfile& Profile() const;

    // --- primitives ---------------------------------------------------------
    // At least `count` unread bytes within the time-out; reads nothing.
    bool WaitRxCount(Millis timeout, int count);
    // One byte equal to `expected`. Any other byte is a negative reply: the error
    // code that follows is logged as "エラーコード: XX" (not forced).
    bool WaitAck(std::uint8_t expected, Millis timeout);
    // The same within a budget that is already running.
    bool WaitAck(std::uint8_t expected, const Deadline& deadline);
    // Sized response (code, one-byte size, data, checksum) into `buffer`. A wrong
    // first byte fails at once; a wrong checksum fails with the bytes kept.
    bool ReadBootResponse(std::uint8_t code, Millis timeout, BootBuffer& buffer);
    // Long response (code, four-byte size, data, checksum) into BootResponseBuffer.
    // A declared size that the buffer cannot hold fails without reading on.
    bool ReadLongBootResponse(std::uint8_t code, Millis timeout);
    bool BootCommandAck(std::uint8_t command, std::uint8_t expected);
    bool BootInquiry(std::uint8_t command, std::uint8_t response, BootBuffer& buffer);
    // Automatic bit-rate adjustment: 0x00 bytes until one is echoed, then 0x55 -> 0xE6.
    bool MatchBitRate();
    // Reply of the lock-bit status: a status byte, or 0xF1 and an error code
    // (handed back in `status` either way).
    bool WaitLockBitStatus(Millis timeout, std::uint8_t& status);

    // --- inquiries: the whole sized response lands in `buffer` ----------------
    bool SupportDevice(BootBuffer& buffer) { return Inquire(bootcode::kSupportDevice, buffer); }
    bool ClockInfo(BootBuffer& buffer) { return Inquire(bootcode::kClockInfo, buffer); }
    bool TeibaiInfo(BootBuffer& buffer) { return Inquire(bootcode::kTeibaiInfo, buffer); }
    bool GetClockInfo(BootBuffer& buffer) { return Inquire(bootcode::kGetClockInfo, buffer); }
    bool BootAreaInfo(BootBuffer& buffer) { return Inquire(bootcode::kBootAreaInfo, buffer); }
    bool UserAreaInfo(BootBuffer& buffer) { return Inquire(bootcode::kUserAreaInfo, buffer); }
    bool WriteSizeInfo(BootBuffer& buffer) { return Inquire(bootcode::kWriteSizeInfo, buffer); }
    bool DataAreaChk(BootBuffer& buffer) { return Inquire(bootcode::kDataAreaChk, buffer); }
    bool DataAreaInfo(BootBuffer& buffer) { return Inquire(bootcode::kDataAreaInfo, buffer); }
    bool BootProgInfo(BootBuffer& buffer) { return Inquire(bootcode::kBootProgInfo, buffer); }
    bool UserBootSumCheck(BootBuffer& buffer) { return Inquire(bootcode::kUserBootSumCheck, buffer); }
    bool UserAreaSumCheck(BootBuffer& buffer) { return Inquire(bootcode::kUserAreaSumCheck, buffer); }
    bool DataSumCheck(BootBuffer& buffer) { return Inquire(bootcode::kDataSumCheck, buffer); }

    // --- selections and program/erase commands -------------------------------
    bool DeviceSelect(std::string_view deviceCode);
    bool SelectClockMode(std::uint8_t mode);
    // The new-bit-rate packet and its acknowledgement only; the switch-over of the
    // link is BootSetup::SelectBitRate.
    bool SendNewBitRate(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1, std::uint8_t ratio2);
    // State transition: `status` is the byte received (0 when none came).
    bool EraseStatusSet(std::uint8_t& status);
    // The 16 code bytes are masked in the transmit dump.
    bool IdCodeCheck(std::span<const std::uint8_t> code);
    bool SelUserBootArea() { return CommandAck(bootcode::kSelUserBootArea); }
    bool SelUserArea() { return CommandAck(bootcode::kSelUserArea); }
    bool Write256Bytes(std::uint32_t address, std::span<const std::uint8_t> unit);
    // Write256Bytes in two halves, so that the programming loop builds the next
    // unit's packet while the device writes this one: sends a built program packet
    // and starts the acknowledgement's budget; WaitAck(kAck, budget) ends it.
    Deadline SendProgramPacket(const QByteArray& packet);
    bool SelErase() { return CommandAck(bootcode::kSelErase); }
    bool BlockErase(std::uint8_t block);
    bool BlockEraseAt(std::uint32_t address);
    bool MemRead(std::uint8_t area, std::uint32_t address, std::uint32_t size, bool alternative);
    bool UserBootBlankCheck() { return CommandAck(bootcode::kUserBootBlankCheck); }
    bool UserAreaBlankCheck() { return CommandAck(bootcode::kUserAreaBlankCheck); }
    bool ReadLockBitStatus(std::uint32_t address, std::uint8_t& status);
    bool ProgLockBit(std::uint32_t address);
    bool EnLockBit() { return CommandAck(bootcode::kEnLockBit); }
    bool DisaLockBit() { return CommandAck(bootcode::kDisaLockBit); }

    // Long responses (memory read) land here from index 0; the data start at 5.
    BootBuffer BootResponseBuffer;
    // The last wait for a reply got what it waited for (1) or not (0).
    int LastResult = 0;

private:
    bool Inquire(std::uint8_t command, BootBuffer& buffer)
    {
        return BootInquiry(command, bootcode::InquiryReply(command), buffer);
    }
    bool CommandAck(std::uint8_t command) { return BootCommandAck(command, bootcode::kAck); }
    // Empties the ring and sends one packet (SendBytes empties it again).
    void Send(const QByteArray& packet, int maskFrom = 0, int maskLength = 0);
    bool SendAndAck(const QByteArray& packet, std::uint8_t expected);
    // Takes `length` bytes into `buffer`; true when the checksum matches.
    bool TakeReply(int length, BootBuffer& buffer);
    void LogErrorCode(std::uint8_t code);

    ByteLink& link_;
    FirmwareImage& image_;
};

}  // namespace kx4
