/*
 * Builds and runs the reader/writer's query and execute commands. Each static *Frame method packs
 * a sub-command and its arguments into a frame through BuildRwFrame. Each instance method logs
 * that frame when transmit display is on, sends it, waits on the shared ByteLink for a fixed reply
 * length, then reads bytes at fixed positions. The queries store the 9-byte field in RomVersion or
 * ModelName and set LastResult, while WaitRwReply and EnterBootMode judge the reply by its status
 * byte. Every command reads its reply straight after sending, so requests must not overlap on one
 * link.
 */
#include "RwCommands.h"

#include "ByteLink.h"
#include "LogLines.h"
#include "RwFrame.h"

#include <QCoreApplication>

namespace kx4 {
namespace {

// Reply lengths waited for. The name reply is 17 bytes: STX, address, status, length and
// sub-command (5), the 9-byte field, then ETX, sum and CR.
constexpr int kDousaModeReplyBytes = 7;
constexpr int kNameReplyBytes = 17;
constexpr int kBootModeReplyBytes = 6;
constexpr int kReplyHeaderBytes = 3;  // STX, address, status
constexpr int kNameFieldOffset = 5;   // after STX, address, status, length, sub-command
constexpr int kNameFieldLength = 9;
constexpr std::uint8_t kDousaModeMarker = 0x01;  // fixed byte before the 16-bit value

const QString kTimeOverText = QStringLiteral("Time Over(10)");

QString FrameDump(const QByteArray& frame)
{
    return HexDump(QString(), frame);
}

}  // namespace

QString FieldText(const QByteArray& field)
{
    // Cuts at the first NUL and takes the bytes as Latin-1: a field "ABC" padded with six NULs
    // gives "ABC", and one with no NUL is taken whole.
    const auto end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

QByteArray RwCommands::DousaModeSetFrame(bool variant, std::uint8_t modeA, std::uint8_t modeB, std::uint8_t modeC,
                                         std::uint16_t value)
{
    QByteArray data;
    data.append(static_cast<char>(variant ? rwframe::kSubDousaModeVariant : rwframe::kSubDousaMode));
    data.append(static_cast<char>(modeA));
    data.append(static_cast<char>(modeB));
    data.append(static_cast<char>(modeC));
    data.append(static_cast<char>(kDousaModeMarker));
    // The value goes high byte first after the fixed marker, so 0x1234 gives 0x12 then 0x34,
    // making seven data bytes and a 14-byte frame.
    data.append(static_cast<char>(value >> 8));
    data.append(static_cast<char>(value & 0xFFU));
    return BuildRwFrame(rwframe::kCommandExecute, data);
}

QByteArray RwCommands::RomVersionFrame()
{
    QByteArray data;
    data.append(static_cast<char>(rwframe::kSubRomVersion));
    // The query carries a zero byte after the sub-command, so n is 2 and the frame is 9 bytes.
    data.append('\0');
    return BuildRwFrame(rwframe::kCommandQuery, data);
}

QByteArray RwCommands::ModelNameFrame()
{
    return BuildRwFrame(rwframe::kCommandQuery, QByteArray(1, static_cast<char>(rwframe::kSubModelName)));
}

QByteArray RwCommands::EnterBootModeFrame(const QByteArray& entryCode)
{
    QByteArray data(1, static_cast<char>(rwframe::kSubEnterBootMode));
    data.append(entryCode);
    return BuildRwFrame(rwframe::kCommandExecute, data);
}

bool RwCommands::AwaitReply(int minimumBytes, Millis budget)
{
    // The deadline is taken from the link's clock at the call, so in every caller the budget
    // counts from just after the send.
    return link_.WaitRxBytes(minimumBytes, link_.DeadlineIn(budget));
}

QByteArray RwCommands::ReadNameField()
{
    // Consumes bytes in order from the receive side, so the caller must have waited for at least
    // 14 bytes; the trailing ETX, sum and CR stay unread.
    for (int i = 0; i < kNameFieldOffset; ++i) {
        link_.ReadRxByte();
    }
    QByteArray field(kNameFieldLength, '\0');
    for (int i = 0; i < kNameFieldLength; ++i) {
        field[i] = static_cast<char>(link_.ReadRxByte());
    }
    return field;
}

int RwCommands::WaitRwReply(ByteLink& link, int minimumBytes)
{
    if (!link.WaitRxBytes(minimumBytes, link.DeadlineIn(Timing().rwReply))) {
        return 0;
    }
    std::uint8_t status = 0;
    // Only the third byte read is kept, so a reply starting 02 00 30 leaves status 0x30 and counts
    // as accepted.
    for (int i = 0; i < kReplyHeaderBytes; ++i) {
        status = link.ReadRxByte();
    }
    return status == rwframe::kStatusAccepted ? 1 : 0;
}

int RwCommands::DousaModeSet(bool variant, std::uint8_t modeA, std::uint8_t modeB, std::uint8_t modeC,
                             std::uint16_t value)
{
    const QByteArray frame = DousaModeSetFrame(variant, modeA, modeB, modeC, value);
    if (link_.Display().fDispTxInfo != 0) {
        link_.WriteLog(QStringLiteral("DousaModeSet: "), false);
        link_.WriteLog(FrameDump(frame), false);
    }
    link_.SendBytes(frame);
    return WaitRwReply(link_, kDousaModeReplyBytes);
}

int RwCommands::QueryRomVersion(bool logResult)
{
    const QByteArray frame = RomVersionFrame();
    if (link_.Display().fDispTxInfo != 0) {
        link_.WriteLog(QCoreApplication::translate("kx4::RwCommands", "ＲＯＭのバージョン情報"), false);
        link_.WriteLog(FrameDump(frame), true);
    }
    link_.SendBytes(frame);
    if (!AwaitReply(kNameReplyBytes, Timing().rwReply)) {
        link_.WriteLog(kTimeOverText, false);
        LastResult = 0;
        return 0;
    }
    RomVersion = ReadNameField();
    if (logResult) {
        link_.WriteLog(QStringLiteral("ROM Version : ") + FieldText(RomVersion), true);
    }
    LastResult = 1;
    return 1;
}

int RwCommands::QueryModelName(bool logResult)
{
    link_.FlushRx();
    const QByteArray frame = ModelNameFrame();
    if (link_.Display().fDispTxInfo != 0) {
        link_.WriteLog(QCoreApplication::translate("kx4::RwCommands", "機種名（ModelName）の取得"), false);
        link_.WriteLog(FrameDump(frame), false);
    }
    link_.SendBytes(frame);
    // No reply logs nothing here and leaves ModelName as it was.
    if (!AwaitReply(kNameReplyBytes, Timing().rwReply)) {
        LastResult = 0;
        return 0;
    }
    ModelName = ReadNameField();
    if (logResult) {
        link_.WriteLog(QStringLiteral("Module : ") + FieldText(ModelName), true);
    }
    LastResult = 1;
    return 1;
}

int RwCommands::EnterBootMode()
{
    link_.FlushRx();
    const QByteArray frame = EnterBootModeFrame(keys_.entryCode);
    if (link_.Display().fDispTxInfo != 0) {
        link_.WriteLog(QStringLiteral("ST_PROG_MODE: "), false);
        link_.WriteLog(FrameDump(frame), false);
    }
    link_.SendBytes(frame);
    if (!AwaitReply(kBootModeReplyBytes, Timing().enterBootModeReply)) {
        link_.WriteLog(kTimeOverText, false);
        LastResult = 0;
        return 0;
    }
    std::uint8_t status = 0;
    // All six bytes are taken so none of this reply is left in the receive ring; the status is the
    // third, index 2.
    for (int i = 0; i < kBootModeReplyBytes; ++i) {
        const std::uint8_t byte = link_.ReadRxByte();
        if (i == 2) {
            status = byte;
        }
    }
    LastResult = 1;
    const bool accepted = status == rwframe::kStatusAccepted;
    link_.WriteLog(accepted ? QStringLiteral("ACK Recieve") : QStringLiteral("Error"), false);
    return accepted ? 1 : 0;
}

}  // namespace kx4
