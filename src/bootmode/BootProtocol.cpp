#include "BootProtocol.h"

#include "TFlashWrRXCont.h"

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
    const int size = std::min<int>(bytes[1], length - kSizedExtraBytes);
    return std::span(bytes).subspan(kSizedHeaderBytes, static_cast<std::size_t>(size));
}

BootProtocol::BootProtocol(TFlashWrRXCont& controller) : controller_(controller) {}

const McuProfile& BootProtocol::Profile() const
{
    return controller_.Image().Profile();
}

bool BootProtocol::WaitRxCount(Millis timeout, int count)
{
    controller_.ElapsedTimer(0, timeout);
    const bool arrived = controller_.WaitRxBytes(count, timeout);
    controller_.LastResult = arrived ? 1 : 0;
    return arrived;
}

void BootProtocol::LogErrorCode(std::uint8_t code)
{
    controller_.WriteLog(QStringLiteral("エラーコード: %1").arg(code, 2, 16, QLatin1Char('0')).toUpper(), false);
}

bool BootProtocol::WaitAck(std::uint8_t expected, Millis timeout)
{
    controller_.LastResult = 0;
    controller_.ElapsedTimer(0, timeout);
    if (!controller_.WaitRxBytes(1, timeout)) {
        return false;
    }
    if (controller_.ReadRxByte() == expected) {
        controller_.LastResult = 1;
        return true;
    }
    // A negative reply: its error code follows, within the same time budget.
    if (controller_.WaitRxBytes(1, timeout)) {
        LogErrorCode(controller_.ReadRxByte());
    }
    return false;
}

bool BootProtocol::TakeReply(int length, BootBuffer& buffer)
{
    for (int i = 0; i < length; ++i) {
        buffer.bytes[static_cast<std::size_t>(i)] = controller_.ReadRxByte();
    }
    buffer.length = length;
    const auto body = std::span(buffer.bytes).first(static_cast<std::size_t>(length - 1));
    return BootChecksum(body) == buffer.bytes[static_cast<std::size_t>(length - 1)];
}

bool BootProtocol::ReadBootResponse(std::uint8_t code, Millis timeout, BootBuffer& buffer)
{
    controller_.ElapsedTimer(0, timeout);
    // The send emptied the ring, so the reply's first bytes stand at its start.
    if (!controller_.WaitRxBytes(kSizedHeaderBytes, timeout) || controller_.PeekRxByte(0) != code) {
        controller_.LastResult = 0;
        return false;
    }
    // The size byte is unsigned: up to 255 data bytes, well inside the buffer.
    const int length = controller_.PeekRxByte(1) + kSizedExtraBytes;
    if (!controller_.WaitRxBytes(length, timeout)) {
        controller_.LastResult = 0;
        return false;
    }
    return TakeReply(length, buffer);
}

bool BootProtocol::ReadLongBootResponse(std::uint8_t code, Millis timeout)
{
    controller_.ElapsedTimer(0, timeout);
    if (!controller_.WaitRxBytes(kLongHeaderBytes, timeout)) {
        controller_.LastResult = 0;
        return false;
    }
    if (controller_.PeekRxByte(0) != code) {
        return false;
    }
    std::uint64_t size = 0;
    for (int i = 1; i < kLongHeaderBytes; ++i) {
        size = (size << 8) | controller_.PeekRxByte(i);
    }
    const std::uint64_t length = size + kLongExtraBytes;
    if (length > BootResponseBuffer.bytes.size()) {
        // More than the buffer holds: fail instead of reading past its end.
        controller_.LastResult = 0;
        return false;
    }
    if (!controller_.WaitRxBytes(static_cast<int>(length), timeout)) {
        controller_.LastResult = 0;
        return false;
    }
    return TakeReply(static_cast<int>(length), BootResponseBuffer);
}

void BootProtocol::Send(const QByteArray& packet, int maskFrom, int maskLength)
{
    controller_.FlushRx();
    controller_.SendBytes(packet, maskFrom, maskLength);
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
    TFlashWrRXCont::Pause(t.matchLeadIn);
    bool echoed = false;
    for (int attempt = 0; attempt < t.matchTries && !echoed; ++attempt) {
        controller_.SendBytes(BareCommand(bootcode::kMatchByte));
        TFlashWrRXCont::Pause(t.matchInterval);
        controller_.PumpEvents();
        echoed = controller_.RxAvailable() >= 1;
    }
    if (!echoed) {
        // A late echo of the last byte still counts.
        TFlashWrRXCont::Pause(t.matchLeadIn);
        controller_.PumpEvents();
    }
    if (controller_.RxAvailable() == 0 || controller_.ReadRxByte() != bootcode::kMatchByte) {
        return false;
    }
    Send(BareCommand(bootcode::kMatchConfirm));
    return WaitRxCount(t.bootReply, 1) && controller_.ReadRxByte() == bootcode::kMatchConfirmed;
}

bool BootProtocol::WaitLockBitStatus(Millis timeout, std::uint8_t& status)
{
    controller_.LastResult = 0;
    controller_.ElapsedTimer(0, timeout);
    if (!controller_.WaitRxBytes(1, timeout)) {
        return false;
    }
    status = controller_.ReadRxByte();
    if (status != bootcode::kLockBitNegative) {
        controller_.LastResult = 1;
        return true;
    }
    if (controller_.WaitRxBytes(1, timeout)) {
        status = controller_.ReadRxByte();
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

bool BootProtocol::SendNewBitRate(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1,
                                  std::uint8_t ratio2)
{
    return SendAndAck(NewBitRatePacket(rate, frequency, ratio1, ratio2), bootcode::kAck);
}

bool BootProtocol::EraseStatusSet(std::uint8_t& status)
{
    Send(BareCommand(bootcode::kEraseStatusSet));
    status = 0;
    if (!WaitRxCount(Timing().bootReply, 1)) {
        return false;
    }
    status = controller_.ReadRxByte();
    return status == Profile().eraseStatusOpen || status == bootcode::kIdCodeRequired;
}

bool BootProtocol::IdCodeCheck(std::span<const std::uint8_t> code)
{
    Send(IdCodePacket(code), kIdCodePacketOffset, kIdCodeBytes);
    return WaitAck(Profile().idCodeAck, Timing().bootReply);
}

bool BootProtocol::Write256Bytes(std::uint32_t address, std::span<const std::uint8_t> unit)
{
    return SendAndAck(ProgramPacket(address, unit), bootcode::kAck);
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
