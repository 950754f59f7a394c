/*
 * Carries out boot-program exchanges over a ByteLink. Most commands flush the receive ring, send a
 * packet and then wait against a deadline for one of three replies: a one-byte acknowledgement, a
 * sized reply (code, size, data, checksum) or a long reply with a four-byte size. Sized and long
 * replies are copied into a BootBuffer and checked with BootChecksum. Many of the waits also set
 * LastResult to 1 or 0. Timeouts come from Timing(), and the device-specific acknowledgement codes
 * come from the firmware image's profile.
 */
#include "BootProtocol.h"

#include "BootTexts.h"
#include "ByteLink.h"
#include "EventWait.h"
#include "FirmwareImage.h"
#include "LogLines.h"

#include <QCoreApplication>

#include <algorithm>

namespace kx4 {
namespace {

constexpr int kSizedHeaderBytes = 2;  // code, size
constexpr int kSizedExtraBytes = 3;   // code, size, checksum
constexpr int kLongHeaderBytes = 5;   // code, four-byte size
constexpr int kLongExtraBytes = 6;    // code, four-byte size, checksum

}  // namespace

std::span<const std::uint8_t> BootBuffer::SizedData() const
{
    if (length < kSizedExtraBytes) {
        return {};
    }
    // The data is clipped to what actually arrived: a length of 5 with a size byte of 4 yields
    // min(4, 2) = 2 bytes from offset 2.
    const int size = std::min<int>(bytes[1], length - kSizedExtraBytes);
    return std::span(bytes).subspan(kSizedHeaderBytes, static_cast<std::size_t>(size));
}

BootProtocol::BootProtocol(ByteLink& link, FirmwareImage& image) : link_(link), image_(image) {}

const McuProfile& BootProtocol::Profile() const
{
    return image_.Profile();
}

bool BootProtocol::WaitRxCount(Millis timeout, int count)
{
    // LastResult becomes 1 only when `count` bytes arrived before the timeout.
    const bool arrived = link_.WaitRxBytes(count, link_.DeadlineIn(timeout));
    LastResult = arrived ? 1 : 0;
    return arrived;
}

void BootProtocol::LogErrorCode(std::uint8_t code)
{
    link_.WriteLog(QCoreApplication::translate("kx4::BootProtocol", "エラーコード: %1").arg(HexDigits(code, 2)), false);
}

bool BootProtocol::WaitAck(std::uint8_t expected, Millis timeout)
{
    return WaitAck(expected, link_.DeadlineIn(timeout));
}

bool BootProtocol::WaitAck(std::uint8_t expected, const Deadline& deadline)
{
    LastResult = 0;
    if (!link_.WaitRxBytes(1, deadline)) {
        return false;
    }
    // The byte is consumed either way; any byte other than `expected` counts as a negative reply.
    if (link_.ReadRxByte() == expected) {
        LastResult = 1;
        return true;
    }
    // A negative reply: its error code follows, within the same time budget.
    if (link_.WaitRxBytes(1, deadline)) {
        LogErrorCode(link_.ReadRxByte());
    }
    return false;
}

// The caller must already have waited for `length` bytes, and length must be at least 1. The bytes
// are copied even when the final checksum byte does not match the rest, in which case the result
// is false.
bool BootProtocol::TakeReply(int length, BootBuffer& buffer)
{
    for (int i = 0; i < length; ++i) {
        buffer.bytes[static_cast<std::size_t>(i)] = link_.ReadRxByte();
    }
    buffer.length = length;
    const auto body = std::span(buffer.bytes).first(static_cast<std::size_t>(length - 1));
    return BootChecksum(body) == buffer.bytes[static_cast<std::size_t>(length - 1)];
}

bool BootProtocol::ReadBootResponse(std::uint8_t code, Millis timeout, BootBuffer& buffer)
{
    // Header and body share one deadline, so the whole reply must fit within `timeout`.
    const Deadline deadline = link_.DeadlineIn(timeout);
    // The send emptied the ring, so the reply's first bytes stand at its start.
    if (!link_.WaitRxBytes(kSizedHeaderBytes, deadline) || link_.PeekRxByte(0) != code) {
        LastResult = 0;
        return false;
    }
    // The size byte is unsigned: up to 255 data bytes, well inside the buffer.
    const int length = link_.PeekRxByte(1) + kSizedExtraBytes;
    if (!link_.WaitRxBytes(length, deadline)) {
        LastResult = 0;
        return false;
    }
    return TakeReply(length, buffer);
}

bool BootProtocol::ReadLongBootResponse(std::uint8_t code, Millis timeout)
{
    const Deadline deadline = link_.DeadlineIn(timeout);
    if (!link_.WaitRxBytes(kLongHeaderBytes, deadline)) {
        LastResult = 0;
        return false;
    }
    // A wrong reply code fails without changing LastResult.
    if (link_.PeekRxByte(0) != code) {
        return false;
    }
    // The size is read big-endian from bytes 1 to 4 into 64 bits, so adding 6 cannot wrap even for
    // 0xFFFFFFFF.
    std::uint64_t size = 0;
    for (int i = 1; i < kLongHeaderBytes; ++i) {
        size = (size << 8) | link_.PeekRxByte(i);
    }
    const std::uint64_t length = size + kLongExtraBytes;
    if (length > BootResponseBuffer.bytes.size()) {
        // More than the buffer holds: fail instead of reading past its end.
        LastResult = 0;
        return false;
    }
    if (!link_.WaitRxBytes(static_cast<int>(length), deadline)) {
        LastResult = 0;
        return false;
    }
    // The long reply lands in the member BootResponseBuffer, not in a caller's buffer.
    return TakeReply(static_cast<int>(length), BootResponseBuffer);
}

void BootProtocol::Send(const QByteArray& packet, int maskFrom, int maskLength)
{
    // Flushing drops stale bytes, so a reply's first byte is at peek position 0.
    link_.FlushRx();
    link_.SendBytes(packet, maskFrom, maskLength);
}

bool BootProtocol::SendAndAck(const QByteArray& packet, std::uint8_t expected)
{
    Send(packet);
    return WaitAck(expected, Timing().bootReply);
}

bool BootProtocol::BootCommandAck(std::uint8_t command, std::uint8_t expected)
{
    return SendAndAck(BareCommand(command), expected);
}

bool BootProtocol::BootInquiry(std::uint8_t command, std::uint8_t response, BootBuffer& buffer)
{
    Send(BareCommand(command));
    return ReadBootResponse(response, Timing().bootReply, buffer);
}

bool BootProtocol::MatchBitRate()
{
    const TimingTable& t = Timing();
    Pause(t.matchLeadIn, &link_.Cancellation());
    bool echoed = false;
    // Sends 0x00 up to matchTries times and stops at the first received byte or on cancellation;
    // these sends skip the flush.
    for (int attempt = 0; attempt < t.matchTries && !echoed && !link_.Cancelled(); ++attempt) {
        link_.SendBytes(BareCommand(bootcode::kMatchByte));
        Pause(t.matchInterval, &link_.Cancellation());
        link_.PumpEvents();
        echoed = link_.RxAvailable() >= 1;
    }
    if (!echoed) {
        // A late echo of the last byte still counts.
        Pause(t.matchLeadIn, &link_.Cancellation());
        link_.PumpEvents();
    }
    // The first byte received must be the echoed 0x00; anything else fails the match.
    if (link_.RxAvailable() == 0 || link_.ReadRxByte() != bootcode::kMatchByte) {
        return false;
    }
    // After the echo, 0x55 confirms the match, and only a reply of 0xE6 counts as success.
    Send(BareCommand(bootcode::kMatchConfirm));
    return WaitRxCount(t.bootReply, 1) && link_.ReadRxByte() == bootcode::kMatchConfirmed;
}

bool BootProtocol::WaitLockBitStatus(Millis timeout, std::uint8_t& status)
{
    LastResult = 0;
    const Deadline deadline = link_.DeadlineIn(timeout);
    if (!link_.WaitRxBytes(1, deadline)) {
        return false;
    }
    status = link_.ReadRxByte();
    // Any byte other than 0xF1 is the lock-bit status itself.
    if (status != bootcode::kLockBitNegative) {
        LastResult = 1;
        return true;
    }
    if (link_.WaitRxBytes(1, deadline)) {
        // After a negative reply, status is overwritten with the error code that follows it.
        status = link_.ReadRxByte();
        LogErrorCode(status);
    }
    return false;
}

bool BootProtocol::DeviceSelect(std::string_view deviceCode)
{
    return SendAndAck(DeviceSelectPacket(deviceCode), Profile().deviceSelectAck);
}

bool BootProtocol::SelectClockMode(std::uint8_t mode)
{
    return SendAndAck(ClockModePacket(mode), bootcode::kAck);
}

bool BootProtocol::SendNewBitRate(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1, std::uint8_t ratio2)
{
    return SendAndAck(NewBitRatePacket(rate, frequency, ratio1, ratio2), bootcode::kAck);
}

bool BootProtocol::EraseStatusSet(std::uint8_t& status)
{
    Send(BareCommand(bootcode::kEraseStatusSet));
    // Reset so that a missing reply leaves status at 0.
    status = 0;
    if (!WaitRxCount(Timing().bootReply, 1)) {
        return false;
    }
    status = link_.ReadRxByte();
    // Both "open" and 0x16 count as success, so the caller must check status to learn whether an
    // ID code must be sent.
    return status == Profile().eraseStatusOpen || status == bootcode::kIdCodeRequired;
}

bool BootProtocol::IdCodeCheck(std::span<const std::uint8_t> code)
{
    // The 16 ID-code bytes after the command and size bytes are masked in the link's dump.
    Send(IdCodePacket(code), kIdCodePacketOffset, kIdCodeBytes);
    return WaitAck(Profile().idCodeAck, Timing().bootReply);
}

bool BootProtocol::Write256Bytes(std::uint32_t address, std::span<const std::uint8_t> unit)
{
    return SendAndAck(ProgramPacket(address, unit), bootcode::kAck);
}

// Returns without waiting; the caller passes the deadline to WaitAck so the reply time is counted
// from the send.
Deadline BootProtocol::SendProgramPacket(const QByteArray& packet)
{
    Send(packet);
    return link_.DeadlineIn(Timing().bootReply);
}

bool BootProtocol::BlockErase(std::uint8_t block)
{
    return SendAndAck(BlockErasePacket(block), bootcode::kAck);
}

bool BootProtocol::BlockEraseAt(std::uint32_t address)
{
    return SendAndAck(BlockEraseAtPacket(address), bootcode::kAck);
}

bool BootProtocol::MemRead(std::uint8_t area, std::uint32_t address, std::uint32_t size, bool alternative)
{
    Send(MemReadPacket(area, address, size, alternative));
    // Memory reads use their own timeout, memReadReply, instead of bootReply.
    return ReadLongBootResponse(bootcode::kMemReadReply, Timing().memReadReply);
}

bool BootProtocol::ReadLockBitStatus(std::uint32_t address, std::uint8_t& status)
{
    Send(LockBitPacket(bootcode::kReadLockBitStatus, address));
    return WaitLockBitStatus(Timing().bootReply, status);
}

bool BootProtocol::ProgLockBit(std::uint32_t address)
{
    return SendAndAck(LockBitPacket(bootcode::kProgLockBit, address), bootcode::kAck);
}

}  // namespace kx4
