/*
 * Runs the boot program's state machine over the serial byte stream. receive() feeds a
 * BootPacketReader and, depending on state_, takes raw single bytes during bit-rate matching and
 * the new-speed confirmation, or whole packets otherwise. Packets pass through handle(), which
 * applies the fault settings, then dispatch(), which checks the checksum and allowedInState()
 * before calling the per-command method. Each such method returns a Reply that send() transmits
 * and logs, then follows with any baud change, link close or firmware restart. lastError_ is
 * shared: ack() and sized() clear it, negative() sets it and the status inquiry reports it.
 */
#include "BootProgram.h"

#include "HexText.h"
#include "LineSpeeds.h"
#include "ReaderWriter.h"

namespace kx4sim {

namespace {

constexpr quint8 kMatchByte = 0x00;
constexpr quint8 kSyncByte = 0x55;
constexpr quint8 kSyncOk = 0xE6;
constexpr quint8 kSyncFailed = 0xFF;
constexpr quint8 kAck = 0x06;
constexpr quint8 kIdRequired = 0x16;

// The negative reply's first byte: the command with its top bit set. Commands that already have it
// set answer 0x80 instead, so that a refusal never looks like the positive echo of 0x9D or 0x9F.
quint8 negativeCode(quint8 command)
{
    if (command == 0xFF)
        return 0xD2;  // the memory read's alternative command byte
    // For example 0x10 is refused as 0x90, while 0x9D and 0x9F are refused as 0x80.
    return command < 0x80 ? static_cast<quint8>(command | 0x80) : 0x80;
}

bool isInquiry(quint8 command)
{
    return (command >= 0x20 && command <= 0x2B);
}

}  // namespace

// Caches references to rw's context and flash, so rw must stay alive as long as this object is
// used.
BootProgram::BootProgram(ReaderWriter &rw) : rw_(rw), ctx_(rw.context()), flash_(rw.flash()) {}

quint8 BootProgram::statusCode() const
{
    // Several states share one code: AwaitSync reports 0x11 like DeviceSelection, and IdCode
    // reports 0x1F like Transition.
    switch (state_) {
    case State::AutoBaud:
    case State::AwaitSync:
    case State::DeviceSelection: return 0x11;
    case State::ClockMode: return 0x12;
    case State::BitRate:
    case State::Confirmation: return 0x13;
    case State::Transition:
    case State::IdCode: return 0x1F;
    case State::Commands: return 0x3F;
    case State::ProgramData: return 0x4F;
    case State::EraseBlocks: return 0x5F;
    }
    return 0;
}

void BootProgram::receive(QByteArrayView bytes)
{
    reader_.feed(bytes);
    // state_ is read again each round because handlers change it; after a new bit rate, for
    // example, the next byte is taken raw as the confirmation. Once a restart has been requested,
    // no further bytes are handled.
    while (!restarted_ && reader_.hasPending()) {
        if (state_ == State::AutoBaud || state_ == State::AwaitSync) {
            receiveMatching();
        } else if (state_ == State::Confirmation) {
            receiveConfirmation();
        } else {
            std::optional<BootPacket> packet = reader_.next();
            if (!packet)
                return;
            handle(*packet);
        }
    }
}

void BootProgram::receiveMatching()
{
    // takeByte() cannot be empty here because receive() checked hasPending(); when muted, the byte
    // is still consumed.
    const quint8 byte = *reader_.takeByte();
    if (muted_)
        return;
    const QByteArray rx(1, static_cast<char>(byte));
    // A 0x00 is answered with 0x00 in either matching state, so repeated zeros keep the program in
    // AwaitSync.
    if (byte == kMatchByte) {
        state_ = State::AwaitSync;
        send(rx, {QByteArray(1, static_cast<char>(kMatchByte)), QStringLiteral("bit-rate matching")});
    } else if (state_ == State::AwaitSync && byte == kSyncByte) {
        state_ = State::DeviceSelection;
        // Unlike a new bit rate, which send() applies after the reply, this speed is set before
        // 0xE6 is transmitted.
        rw_.setBootBaud(kBootMatchingBaud);
        send(rx, {QByteArray(1, static_cast<char>(kSyncOk)), QStringLiteral("bit rate matched")});
    } else if (state_ == State::AwaitSync) {
        // A wrong byte after the 0x00 echo is answered with 0xFF, and matching starts over from
        // 0x00.
        state_ = State::AutoBaud;
        send(rx, {QByteArray(1, static_cast<char>(kSyncFailed)), QStringLiteral("bit-rate matching failed")});
    }
    // Anything else before a 0x00 is line noise at an unmatched speed.
}

void BootProgram::receiveConfirmation()
{
    // Bytes other than 0x06 are dropped and the state stays Confirmation.
    const quint8 byte = *reader_.takeByte();
    if (byte != kAck || muted_)
        return;  // only the confirmation at the new speed moves the boot program on
    state_ = State::Transition;
    send(QByteArray(1, static_cast<char>(byte)), ack(kAck, QStringLiteral("new bit rate confirmed")));
}

void BootProgram::handle(const BootPacket &packet)
{
    if (muted_)
        return;
    // Counted before the fault checks, so silenced and refused commands count as well.
    ++ctx_.counters.bootCommands;
    const FaultSettings faults = ctx_.faults.get();
    if (faults.closeLinkOnBootCommand == packet.command) {
        // Processing goes on after the close is scheduled, so the command may still be silenced,
        // refused or handled.
        ctx_.link.closeLinkAfterPending();
        ctx_.link.log(QStringLiteral("BOOT  <- %1 | link closed (fault)").arg(hexText(packet.raw)));
    }
    if (faults.silentBootCommands.count(packet.command)) {
        ctx_.link.log(QStringLiteral("BOOT  <- %1 | -> (none) | silent (fault)").arg(hexText(packet.raw)));
        return;
    }
    Reply reply;
    if (auto refused = faults.refuseBootCommand.find(packet.command); refused != faults.refuseBootCommand.end())
        reply = negative(packet.command, refused->second, QStringLiteral("refused (fault)"));
    else
        reply = dispatch(packet);
    send(packet.raw, reply);
}

void BootProgram::send(const QByteArray &rx, const Reply &reply)
{
    // An empty reply transmits nothing but is still logged as (none); the processing time counts
    // only with real timing.
    if (!reply.bytes.isEmpty())
        ctx_.link.transmit(reply.bytes, ctx_.config.realTiming ? reply.processing : milliseconds{0});
    // The baud change follows the transmit, so the reply itself goes out at the old speed.
    if (reply.baudAfter)
        rw_.setBootBaud(reply.baudAfter);
    if (reply.closeAfter)
        ctx_.link.closeLinkAfterPending();
    ctx_.link.log(
        QStringLiteral("BOOT  <- %1 | -> %2 | %3")
            .arg(hexText(rx), reply.bytes.isEmpty() ? QStringLiteral("(none)") : hexText(reply.bytes), reply.what));
    // restarted_ is set first so that receive() stops looping; the argument tells whether any unit
    // was written this session.
    if (reply.restartAfter) {
        restarted_ = true;
        rw_.restartFirmware(unitsProgrammed_ > 0);  // may retire this object: nothing may follow
    }
}

BootProgram::Reply BootProgram::ack(quint8 code, const QString &what)
{
    lastError_ = 0;
    return {QByteArray(1, static_cast<char>(code)), what};
}

BootProgram::Reply BootProgram::negative(quint8 command, quint8 error, const QString &what)
{
    // The reply is two bytes, negativeCode(command) then the error code; every refusal is counted
    // and remembered for the status inquiry.
    ++ctx_.counters.bootRejected;
    lastError_ = error;
    QByteArray bytes;
    bytes.append(static_cast<char>(negativeCode(command))).append(static_cast<char>(error));
    return {bytes, what};
}

BootProgram::Reply BootProgram::sized(quint8 code, const QByteArray &data, const QString &what)
{
    lastError_ = 0;
    // The fault settings decide, reply by reply, whether sizedResponse() flips the checksum.
    return {sizedResponse(code, data, ctx_.faults.consume(&FaultSettings::corruptChecksums)), what};
}

bool BootProgram::allowedInState(quint8 command) const
{
    if (command == 0x4F)
        return true;  // the status inquiry works in every state
    // Only packet states are listed; AutoBaud, AwaitSync and Confirmation fall to default because
    // receive() takes raw bytes in them. Inquiries are allowed only up to the transition, and
    // 0x50, 0x58 and 0x59 only in their data states.
    switch (state_) {
    case State::DeviceSelection: return command == 0x10 || isInquiry(command);
    case State::ClockMode: return command == 0x11 || isInquiry(command);
    case State::BitRate: return command == 0x3F || isInquiry(command);
    case State::Transition: return command == 0x40 || isInquiry(command);
    case State::IdCode: return command == 0x60;
    case State::ProgramData: return command == 0x50;
    case State::EraseBlocks: return command == 0x58 || command == 0x59;
    case State::Commands:
        switch (command) {
        case 0x42:
        case 0x43:
        case 0x48:
        case 0x4A:
        case 0x4B:
        case 0x4C:
        case 0x4D:
        case 0x52:
        case 0x61:
        case 0x71:
        case 0x75:
        case 0x77:
        case 0x7A:
        case 0x9D:
        case 0x9F:
        case 0xFF: return true;
        default: return false;
        }
    default: return false;
    }
}

BootProgram::Reply BootProgram::dispatch(const BootPacket &p)
{
    // The checksum is checked first, so a damaged packet reports a checksum error even when its
    // command is also out of place.
    if (!p.checksumOk)
        return negative(p.command, bootError::kChecksum, QStringLiteral("checksum error"));
    if (!allowedInState(p.command))
        return negative(p.command, bootError::kCommand,
                        QStringLiteral("command not accepted in state %1").arg(statusCode(), 2, 16, QLatin1Char('0')));
    switch (p.command) {
    case 0x10: return deviceSelection(p);
    case 0x11: return clockModeSelection(p);
    case 0x3F: return bitRateSelection(p);
    case 0x40: return transition();
    case 0x60: return idCodeCheck(p);
    case 0x4F: return statusInquiry();
    case 0x42:
    case 0x43: return areaSelection(p.command);
    case 0x50: return programUnit(p);
    case 0x48: return eraseSelection();
    case 0x58: return eraseByNumber(p);
    case 0x59: return eraseByAddress(p);
    case 0x4C:
    case 0x4D: return blankCheck(p.command);
    case 0x52:
    case 0xFF: return memoryRead(p);
    case 0x4A:
    case 0x4B:
    case 0x61: return sumCheck(p.command);
    case 0x71:
    case 0x75:
    case 0x77:
    case 0x7A: return lockBitCommand(p);
    case 0x9F: return crcCheck();
    case 0x9D: return restart();
    // Only 0x20 to 0x2B reach here, since allowedInState() passes no other command missing from
    // this switch.
    default: return inquiry(p.command);
    }
}

BootProgram::Reply BootProgram::deviceSelection(const BootPacket &p)
{
    const McuProfile &mcu = rw_.profile();
    if (p.data.size() != 4)
        return negative(p.command, bootError::kDataLength, QStringLiteral("device selection: size"));
    if (p.data != mcu.deviceCode)
        return negative(p.command, bootError::kDeviceCode,
                        QStringLiteral("device code \"%1\" does not match").arg(QString::fromLatin1(p.data)));
    // Profiles without a clock mode skip straight to the bit-rate state.
    state_ = mcu.hasClockMode ? State::ClockMode : State::BitRate;
    return ack(mcu.selectAck, QStringLiteral("device selection \"%1\"").arg(QString::fromLatin1(p.data)));
}

BootProgram::Reply BootProgram::clockModeSelection(const BootPacket &p)
{
    if (p.data.size() != 1)
        return negative(p.command, bootError::kDataLength, QStringLiteral("clock mode selection: size"));
    if (p.data[0] != '\0')
        return negative(p.command, bootError::kClockMode, QStringLiteral("clock mode not supported"));
    state_ = State::BitRate;
    return ack(kAck, QStringLiteral("clock mode 0 selected"));
}

BootProgram::Reply BootProgram::bitRateSelection(const BootPacket &p)
{
    const McuProfile &mcu = rw_.profile();
    // Seven bytes: rate/100 and input frequency as 16-bit big-endian words, the clock count, then
    // one ratio per clock.
    if (p.data.size() != 7)
        return negative(p.command, bootError::kDataLength, QStringLiteral("new bit rate: size"));
    auto word = [&](int at) { return (static_cast<quint8>(p.data[at]) << 8) | static_cast<quint8>(p.data[at + 1]); };
    // E.g. data 01 20 gives 288, that is 28800 bit/s, which isLineSpeed() must accept.
    const int baud = word(0) * 100;
    const int frequency = word(2);
    const int clocks = static_cast<quint8>(p.data[4]);
    const int ratio[2] = {static_cast<quint8>(p.data[5]), static_cast<quint8>(p.data[6])};
    if (!isLineSpeed(baud))
        return negative(p.command, bootError::kBitRate, QStringLiteral("bit rate %1 not selectable").arg(baud));
    if (clocks != 2)
        return negative(p.command, bootError::kRatio, QStringLiteral("clock count %1").arg(clocks));
    // Without frequency checking, only the rate and the clock count are validated.
    if (mcu.checksFrequency) {
        if (frequency < static_cast<int>(mcu.inputFrequency.first)
            || frequency > static_cast<int>(mcu.inputFrequency.last))
            return negative(p.command, bootError::kInputFrequency, QStringLiteral("input frequency %1").arg(frequency));
        for (int c = 0; c < 2; ++c) {
            if (!mcu.ratios.contains(static_cast<char>(ratio[c])))
                return negative(p.command, bootError::kRatio, QStringLiteral("ratio %1").arg(ratio[c]));
            // The operating frequency is input times ratio, e.g. 1200 with ratio 4 gives 4800,
            // which must lie inside clockRange[c]; the profile needs two ranges here.
            const int operating = frequency * ratio[c];
            if (operating < static_cast<int>(mcu.clockRange[c].first)
                || operating > static_cast<int>(mcu.clockRange[c].last))
                return negative(p.command, bootError::kOperatingFrequency,
                                QStringLiteral("operating frequency %1").arg(operating));
        }
    }
    // The acknowledgement still goes out at the old speed; then the UART switches over.
    Reply reply = ack(kAck, QStringLiteral("new bit rate %1 bit/s").arg(baud));
    reply.baudAfter = baud;
    // From here receive() reads raw bytes, waiting for 0x06 at the new speed.
    state_ = State::Confirmation;
    return reply;
}

BootProgram::Reply BootProgram::transition()
{
    const bool protectedById = !ctx_.config.idCode.isEmpty();
    if (protectedById) {
        state_ = State::IdCode;
        // 0x16 takes the place of the profile's usual acknowledgement while the ID code is still
        // due.
        return ack(kIdRequired, QStringLiteral("program/erase transition: ID code required"));
    }
    state_ = State::Commands;
    return ack(rw_.profile().stateOk, QStringLiteral("program/erase transition"));
}

BootProgram::Reply BootProgram::idCodeCheck(const BootPacket &p)
{
    if (p.data.size() != 16)
        return negative(p.command, bootError::kDataLength, QStringLiteral("ID code: size"));
    // A wrong code leaves the state at IdCode, so the host can retry.
    if (p.data != ctx_.config.idCode)
        return negative(p.command, bootError::kIdCode, QStringLiteral("ID code does not match"));
    state_ = State::Commands;
    return ack(rw_.profile().stateOk, QStringLiteral("ID code accepted"));
}

}  // namespace kx4sim
