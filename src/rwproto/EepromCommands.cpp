/*
 * Builds the R/W's EEPROM frames, sends them over a ByteLink and checks the replies. InitEeprom,
 * ReadEeprom and WriteEeprom each follow the same order: build the frame with a static builder,
 * log it when TX display is on, send it, then wait through RwCommands::WaitRwReply. ReadEeprom
 * then takes the reply's leading bytes off the link one by one and copies the data that follows.
 * The block number picks the read sub-command and both log labels.
 */
#include "EepromCommands.h"

#include "ByteLink.h"
#include "LogLines.h"
#include "RwCommands.h"
#include "RwFrame.h"

namespace kx4 {
namespace {

constexpr std::uint8_t kSubInit = 0x71;
constexpr std::uint8_t kSubInitScanMode = 0x01;
constexpr std::uint8_t kSubFactoryInit = 0x6F;
constexpr std::uint8_t kSubBlockAccess = 0x83;  // followed by the block number
// Init and write only wait for this many reply bytes; nothing in the acknowledgement is examined
// here.
constexpr int kAckReplyBytes = 8;
// A read waits for words * kWordBytes data bytes plus these ten framing bytes.
constexpr int kReadReplyOverhead = 10;  // STX .. count, ETX, sum, CR around the data

// Rejects a negative count, more than one frame's worth of words, and more bytes than the caller's
// buffer holds. This keeps the copy loop in ReadEeprom and the append in WriteFrame inside their
// spans.
bool WordCountFits(int words, std::size_t bufferBytes)
{
    return words >= 0 && words <= eeprom::kMaxWordsPerFrame &&
           static_cast<std::size_t>(words) * eeprom::kWordBytes <= bufferBytes;
}

}  // namespace

std::uint8_t EepromCommands::ReadSubCommandOf(int block)
{
    // ReadEeprom compares the reply's echoed sub-command against this value, so the frame and the
    // check always agree.
    switch (block) {
        case 0:
            return 0x70;
        case 1:
            return 0x72;
        case 2:
            return 0x73;
        case 3:
        case eeprom::kFactoryBlock:
        case eeprom::kAllBlock:
            // These blocks share one sub-command, and ReadFrame appends the block number after it.
            return kSubBlockAccess;
        default:
            return 0x7C;
    }
}

QString EepromCommands::ReadLabelOf(int block)
{
    switch (block) {
        case eeprom::kFactoryBlock:
            return QStringLiteral("Read Factory Init Data RX: ");
        case eeprom::kAllBlock:
            return QStringLiteral("Read All EEPROM RX: ");
        case 0:
            return QStringLiteral("EEPROM_RDWR_CMD RX: ");
        case 1:
            return QStringLiteral("EEPROM_RDWR_CMD2 RX: ");
        case 2:
            return QStringLiteral("EEPROM_RDWR_CMD3 RX: ");
        case 3:
            return QStringLiteral("EEPROM_RDWR_CMD4 RX: ");
        default:
            return QStringLiteral("RC663_EEPROM_RDWR RX: ");
    }
}

QString EepromCommands::WriteLabelOf(int block)
{
    switch (block) {
        case eeprom::kAllBlock:
            return QStringLiteral("EEPROM_ALLDATA TX: ");
        case 0:
            return QStringLiteral("EEPROM_RDWR_CMD TX: ");
        case 1:
            return QStringLiteral("EEPROM_RDWR_CMD2 TX: ");
        case 2:
            return QStringLiteral("EEPROM_RDWR_CMD3 TX: ");
        case 3:
            return QStringLiteral("EEPROM_RDWR_CMD4 TX: ");
        default:
            // Any block without its own label is logged with this one, the factory block included.
            return QStringLiteral("??????? TX: ");
    }
}

QByteArray EepromCommands::InitFrame(bool init, bool scanMode)
{
    QByteArray data;
    if (init) {
        data.append(static_cast<char>(kSubInit));
        // The scan-mode byte follows only the init sub-command; factory init ignores scanMode.
        if (scanMode) {
            data.append(static_cast<char>(kSubInitScanMode));
        }
    } else {
        data.append(static_cast<char>(kSubFactoryInit));
    }
    return BuildRwFrame(rwframe::kCommandExecute, data);
}

QByteArray EepromCommands::ReadFrame(int block, std::uint8_t selector, int words)
{
    const std::uint8_t sub = ReadSubCommandOf(block);
    QByteArray data(1, static_cast<char>(sub));
    // Only the shared block-access sub-command carries the block number. Block 1 sends 72,
    // selector, count, while block 3 sends 83, 03, selector, count.
    if (sub == kSubBlockAccess) {
        data.append(static_cast<char>(static_cast<std::uint8_t>(block)));
    }
    data.append(static_cast<char>(selector));
    // The word count travels as one byte, and ReadEeprom compares the echoed count in the same
    // one-byte form.
    data.append(static_cast<char>(static_cast<std::uint8_t>(words)));
    return BuildRwFrame(rwframe::kCommandQuery, data);
}

QByteArray EepromCommands::WriteFrame(int block, std::uint8_t selector, std::span<const std::uint8_t> source, int words)
{
    QByteArray data;
    // Writes always use block access with an explicit block number, whatever the block.
    data.append(static_cast<char>(kSubBlockAccess));
    data.append(static_cast<char>(static_cast<std::uint8_t>(block)));
    data.append(static_cast<char>(selector));
    data.append(static_cast<char>(static_cast<std::uint8_t>(words)));
    // Appends exactly words * kWordBytes bytes from source; WriteEeprom has already checked that
    // they fit.
    data.append(reinterpret_cast<const char*>(source.data()), static_cast<qsizetype>(words) * eeprom::kWordBytes);
    return BuildRwFrame(rwframe::kCommandExecute, data);
}

void EepromCommands::LogRequest(const QString& label, const QByteArray& frame)
{
    // Logging depends only on the TX display flag; the frame is sent either way.
    if (link_.Display().fDispTxInfo != 0) {
        link_.WriteLog(label, false);
        link_.WriteLog(HexDump(QString(), frame), false);
    }
}

int EepromCommands::InitEeprom(bool init, bool scanMode)
{
    const QByteArray frame = InitFrame(init, scanMode);
    LogRequest(init ? QStringLiteral("EEPROM_INIT_CMD: ") : QStringLiteral("EEPROM_FACT_CMD: "), frame);
    link_.SendBytes(frame);
    return RwCommands::WaitRwReply(link_, kAckReplyBytes);
}

int EepromCommands::ReadEeprom(int block, std::uint8_t selector, std::span<std::uint8_t> destination, int words)
{
    if (!WordCountFits(words, destination.size())) {
        return 0;
    }
    const QByteArray frame = ReadFrame(block, selector, words);
    LogRequest(ReadLabelOf(block), frame);
    link_.SendBytes(frame);
    const int dataBytes = words * eeprom::kWordBytes;
    // On a failed wait the method returns 0 before consuming anything, and destination is left
    // untouched.
    if (RwCommands::WaitRwReply(link_, dataBytes + kReadReplyOverhead) == 0) {
        return 0;
    }
    // The reply is consumed in frame order, so each byte must be read even when its value is not
    // used.
    link_.ReadRxByte();  // length, not examined
    const std::uint8_t sub = link_.ReadRxByte();
    const std::uint8_t repeatedSelector = link_.ReadRxByte();
    const std::uint8_t count = link_.ReadRxByte();
    // A mismatched echo returns 0 before any data byte is copied, leaving destination unchanged.
    if (sub != ReadSubCommandOf(block) || repeatedSelector != selector || count != static_cast<std::uint8_t>(words)) {
        return 0;
    }
    // Only the data bytes are taken; the trailing ETX, sum and CR are left unread by this method.
    for (int i = 0; i < dataBytes; ++i) {
        destination[static_cast<std::size_t>(i)] = link_.ReadRxByte();
    }
    return 1;
}

int EepromCommands::WriteEeprom(int block, std::uint8_t selector, std::span<const std::uint8_t> source, int words)
{
    if (!WordCountFits(words, source.size())) {
        return 0;
    }
    const QByteArray frame = WriteFrame(block, selector, source, words);
    LogRequest(WriteLabelOf(block), frame);
    link_.SendBytes(frame);
    return RwCommands::WaitRwReply(link_, kAckReplyBytes);
}

}  // namespace kx4
