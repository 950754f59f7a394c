// Program/erase commands of the boot program: selections, erase, 256-byte programming, memory read,
// blank checks, sums, lock bits, and the R/W's 0x9F (CRC) and 0x9D (restart).
#include "BootProgram.h"
#include "ReaderWriter.h"

namespace kx4sim {

namespace {

constexpr quint8 kAck = 0x06;
// An address of all ones ends a programming or address-erasure sequence instead of naming a unit
// or block.
constexpr quint32 kEndMarker = 0xFFFFFFFFu;
// Status bytes of a lock-bit read: 0x40 for unlocked, 0x00 for locked.
constexpr quint8 kLockUnlocked = 0x40;
constexpr quint8 kLockLocked = 0x00;
// Area codes used in memory-read and lock-bit packets.
constexpr quint8 kAreaUserBoot = 0x00;
constexpr quint8 kAreaUser = 0x01;
// Used to cut a long reply to its header plus half the data.
constexpr int kLongHeaderBytes = 5;  // code and four-byte size

// Eight upper-case hex digits for log text, e.g. 0x100 becomes "00000100".
QString hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Command 0x42 selects the user boot area and any other code selects the user area; both move to
// ProgramData, so the following packets are taken as 256-byte units.
BootProgram::Reply BootProgram::areaSelection(quint8 command)
{
    if (command == 0x42 && !flash_.hasUserBootArea())
        return negative(command, bootError::kSelection, QStringLiteral("no user boot area on this chip"));
    programArea_ = command == 0x42 ? FlashArea::UserBoot : FlashArea::User;
    state_ = State::ProgramData;
    return ack(kAck, command == 0x42 ? QStringLiteral("user boot area programming selected")
                                     : QStringLiteral("user area programming selected"));
}

// The first four data bytes are the address and the rest is unit data. unitAttempts_ counts every
// unit packet, refused ones included, while unitsProgrammed_ counts only successes. With
// refuseUnit 3, the third packet is refused, and its resend is attempt 4 and goes through.
BootProgram::Reply BootProgram::programUnit(const BootPacket &p)
{
    const quint32 address = readBigEndian32(p.data, 0);
    if (address == kEndMarker) {
        state_ = State::Commands;
        return ack(kAck, QStringLiteral("end of programming"));
    }
    ++unitAttempts_;
    // Copied once, so every check below for this unit sees one consistent setting.
    const FaultSettings faults = ctx_.faults.get();
    if (faults.refuseUnit == unitAttempts_)
        return negative(p.command, faults.refuseUnitError,
                        QStringLiteral("unit %1 at %2 refused (fault)").arg(unitAttempts_).arg(hex8(address)));
    const quint8 error = flash_.program(programArea_, address, QByteArrayView(p.data).sliced(4));
    if (error)
        return negative(p.command, error, QStringLiteral("programming at %1 refused").arg(hex8(address)));
    ++unitsProgrammed_;
    ++ctx_.counters.programmedUnits;
    Reply reply = ack(kAck, QStringLiteral("programmed 256 bytes at %1").arg(hex8(address)));
    reply.processing = ctx_.config.times.programUnit;
    // An exact match makes the link close once; the -1 default never matches, because the count is
    // at least 1 here.
    if (faults.closeLinkAfterUnits == unitsProgrammed_) {
        reply.closeAfter = true;
        reply.what += QStringLiteral(", link closed (fault)");
    }
    // Checked after the increment, so silentAfterUnits 0 mutes the boot program after its first
    // programmed unit, and 2 mutes it after the second.
    if (faults.silentAfterUnits >= 0 && unitsProgrammed_ >= faults.silentAfterUnits) {
        muted_ = true;
        reply.what += QStringLiteral(", boot program silent from now on (fault)");
    }
    return reply;
}

BootProgram::Reply BootProgram::eraseSelection()
{
    state_ = State::EraseBlocks;
    return ack(kAck, QStringLiteral("erasure selected"));
}

// Valid only on chips whose profile erases by number; one data byte names the block, and 0xFF ends
// erasure. Only real erasures are counted and charged eraseBlock time.
BootProgram::Reply BootProgram::eraseByNumber(const BootPacket &p)
{
    if (rw_.profile().eraseByAddress)
        return negative(p.command, bootError::kCommand, QStringLiteral("this chip erases by address"));
    if (p.data.size() != 1)
        return negative(p.command, bootError::kDataLength, QStringLiteral("block erase: size"));
    const int block = static_cast<quint8>(p.data[0]);
    if (block == 0xFF) {
        state_ = State::Commands;
        return ack(kAck, QStringLiteral("end of erasure"));
    }
    if (const quint8 error = flash_.eraseBlock(block))
        return negative(p.command, error, QStringLiteral("block %1 not erased").arg(block));
    ++ctx_.counters.eraseCommands;
    Reply reply = ack(kAck, QStringLiteral("block %1 erased").arg(block));
    reply.processing = ctx_.config.times.eraseBlock;
    return reply;
}

// The four-byte address must be exactly the start of a block; an address inside a block is refused
// with an address error.
BootProgram::Reply BootProgram::eraseByAddress(const BootPacket &p)
{
    if (!rw_.profile().eraseByAddress)
        return negative(p.command, bootError::kCommand, QStringLiteral("this chip erases by block number"));
    if (p.data.size() != 4)
        return negative(p.command, bootError::kDataLength, QStringLiteral("block erase: size"));
    const quint32 address = readBigEndian32(p.data, 0);
    if (address == kEndMarker) {
        state_ = State::Commands;
        return ack(kAck, QStringLiteral("end of erasure"));
    }
    const std::optional<int> block = flash_.blockStartingAt(address);
    if (!block)
        return negative(p.command, bootError::kAddress,
                        QStringLiteral("no erase block starts at %1").arg(hex8(address)));
    if (const quint8 error = flash_.eraseBlock(*block))
        return negative(p.command, error, QStringLiteral("block at %1 not erased").arg(hex8(address)));
    ++ctx_.counters.eraseCommands;
    Reply reply = ack(kAck, QStringLiteral("block at %1 erased").arg(hex8(address)));
    reply.processing = ctx_.config.times.eraseBlock;
    return reply;
}

// 0x4C checks the user boot area; any other code checks the user area.
BootProgram::Reply BootProgram::blankCheck(quint8 command)
{
    const FlashArea area = command == 0x4C ? FlashArea::UserBoot : FlashArea::User;
    const QString name = command == 0x4C ? QStringLiteral("user boot area") : QStringLiteral("user area");
    if (!flash_.isBlank(area))
        return negative(command, bootError::kNotErased, name + QStringLiteral(" not blank"));
    return ack(kAck, name + QStringLiteral(" blank"));
}

// The nine data bytes are the area code, a big-endian address and a big-endian size. memoryReads
// is raised only after the read succeeded, so refused packets do not shift fault numbering. With
// memReadFaultAfter 2 and count 1, only read 3 is faulty; with count -1, reads 3 onward are.
BootProgram::Reply BootProgram::memoryRead(const BootPacket &p)
{
    if (p.data.size() != 9)
        return negative(p.command, bootError::kDataLength, QStringLiteral("memory read: size"));
    const quint8 areaCode = static_cast<quint8>(p.data[0]);
    const quint32 address = readBigEndian32(p.data, 1);
    const quint32 size = readBigEndian32(p.data, 5);
    if (size == 0 || size > kUserAreaSize)
        return negative(p.command, bootError::kDataLength, QStringLiteral("memory read of %1 bytes").arg(size));
    if (areaCode != kAreaUserBoot && areaCode != kAreaUser)
        return negative(p.command, bootError::kAddress, QStringLiteral("memory read: area %1").arg(areaCode));
    const FlashArea area = areaCode == kAreaUser ? FlashArea::User : FlashArea::UserBoot;
    const std::optional<QByteArray> bytes = flash_.read(area, address, size);
    if (!bytes)
        return negative(p.command, bootError::kAddress,
                        QStringLiteral("memory read outside the area at %1").arg(hex8(address)));
    lastError_ = 0;
    const int readNumber = ++ctx_.counters.memoryReads;
    const FaultSettings faults = ctx_.faults.get();
    const bool faulty =
        faults.memReadFault != MemReadFault::None && readNumber > faults.memReadFaultAfter
        && (faults.memReadFaultCount < 0 || readNumber <= faults.memReadFaultAfter + faults.memReadFaultCount);
    // Short-circuit evaluation means a next-N corruptChecksums count is not spent when the
    // scheduled fault already calls for a wrong sum.
    const bool corruptSum = (faulty && faults.memReadFault == MemReadFault::WrongChecksum)
                            || ctx_.faults.consume(&FaultSettings::corruptChecksums);
    QByteArray reply = longResponse(0x52, *bytes, corruptSum);
    QString what = QStringLiteral("memory read %1 bytes at %2").arg(size).arg(hex8(address));
    if (faulty && faults.memReadFault == MemReadFault::Short) {
        // For a 256-byte read this leaves 5 + 128 = 133 bytes, so the checksum is gone.
        reply.truncate(kLongHeaderBytes + bytes->size() / 2);
        what += QStringLiteral(", cut short (fault)");
    } else if (faulty) {
        what += QStringLiteral(", wrong checksum (fault)");
    }
    Reply answer{reply, what};
    // Applied after any other fault, with the same cut at header plus half the data, and then the
    // link is closed.
    if (faults.closeLinkInMemoryRead == readNumber) {
        answer.bytes.truncate(kLongHeaderBytes + bytes->size() / 2);
        answer.closeAfter = true;
        answer.what += QStringLiteral(", link closed halfway (fault)");
    }
    return answer;
}

// 0x4A sums the user boot area and is answered under code 0x5A, 0x4B sums the user area under
// 0x5B, and any other command sums the data area under 0x71, each as four big-endian bytes.
BootProgram::Reply BootProgram::sumCheck(quint8 command)
{
    switch (command) {
    case 0x4A:
        return sized(0x5A, bigEndian32(flash_.byteSum(FlashArea::UserBoot)), QStringLiteral("user boot area sum"));
    case 0x4B: return sized(0x5B, bigEndian32(flash_.byteSum(FlashArea::User)), QStringLiteral("user area sum"));
    default: return sized(0x71, bigEndian32(flash_.dataAreaSum()), QStringLiteral("data area sum"));
    }
}

// 0x7A and 0x75 switch lock bits on and off globally; other codes carry four data bytes, where
// 0x77 programs a block's lock bit and the rest read it.
BootProgram::Reply BootProgram::lockBitCommand(const BootPacket &p)
{
    if (p.command == 0x7A) {
        flash_.setLockBitsEnabled(true);
        return ack(kAck, QStringLiteral("lock bits enabled"));
    }
    if (p.command == 0x75) {
        flash_.setLockBitsEnabled(false);
        return ack(kAck, QStringLiteral("lock bits disabled"));
    }
    if (p.data.size() != 4)
        return negative(p.command, bootError::kDataLength, QStringLiteral("lock bit: size"));
    // Area byte, then the low three address bytes; the top byte of a user-area address is 0xFF.
    const quint32 address = 0xFF000000u | (readBigEndian32(p.data, 0) & 0x00FFFFFFu);
    const std::optional<int> block = flash_.blockAt(address);
    if (static_cast<quint8>(p.data[0]) != kAreaUser || !block)
        return negative(p.command, bootError::kAddress, QStringLiteral("lock bit address %1").arg(hex8(address)));
    if (p.command == 0x77) {
        flash_.lock(*block);
        Reply reply = ack(kAck, QStringLiteral("lock bit of block %1 programmed").arg(*block));
        reply.processing = ctx_.config.times.programUnit;
        return reply;
    }
    const bool locked = flash_.isLocked(*block);
    lastError_ = 0;
    // A lock-bit read is answered with the bare status byte, with no header or checksum.
    return {QByteArray(1, static_cast<char>(locked ? kLockLocked : kLockUnlocked)),
            QStringLiteral("lock bit of block %1: %2").arg(*block).arg(locked ? "locked" : "unlocked")};
}

// The reply is 0x9F followed by the CRC high and low bytes. WrongValue flips the low bit of each
// byte, e.g. 0x1234 becomes 0x1335. The fault is read rather than consumed, so it applies to every
// query until it is changed.
BootProgram::Reply BootProgram::crcCheck()
{
    ++ctx_.counters.crcQueries;
    const CrcFault fault = ctx_.faults.get().crcReply;
    quint16 crc = flash_.crc();
    if (fault == CrcFault::WrongValue)
        crc ^= 0x0101;
    QByteArray bytes;
    bytes.append(static_cast<char>(fault == CrcFault::WrongHeader ? 0x9E : 0x9F));
    bytes.append(static_cast<char>(crc >> 8));
    if (fault != CrcFault::Short)
        bytes.append(static_cast<char>(crc & 0xFF));
    lastError_ = 0;
    Reply reply{bytes, QStringLiteral("CRC %1%2")
                           .arg(crc, 4, 16, QLatin1Char('0'))
                           .arg(fault == CrcFault::None ? QString() : QStringLiteral(" (fault)"))};
    reply.processing = ctx_.config.times.crc;
    return reply;
}

// Replies with the single byte 0x9D and sets restartAfter; it is left to the caller to act on that
// after sending.
BootProgram::Reply BootProgram::restart()
{
    lastError_ = 0;
    Reply reply{QByteArray(1, static_cast<char>(0x9D)), QStringLiteral("restart: firmware takes the line")};
    reply.restartAfter = true;
    return reply;
}

}  // namespace kx4sim
