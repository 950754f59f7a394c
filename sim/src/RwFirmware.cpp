/*
 * Serves the R/W firmware's framed commands. receive feeds bytes to an RwFrameReader and answers
 * each complete frame while the R/W is still in firmware mode. handle checks the checksum and the
 * sub-command, then dispatches on the command byte to handleQuery or handleSet. These validate
 * lengths and values and either refuse with a status and the echoed sub-command, or build an
 * accepted reply through reply(). Every answer is logged with its raw frame, and an accepted
 * program-mode entry hands the line to the boot program.
 */
#include "RwFirmware.h"

#include "HexText.h"
#include "ReaderWriter.h"

namespace kx4sim {

namespace {

constexpr quint8 kQuery = 0x4F;  // "O": read or query
constexpr quint8 kSet = 0x4E;    // "N": set or execute
constexpr quint8 kSubDousaMode = 0x00;
constexpr quint8 kSubDousaModeVariant = 0x10;
constexpr quint8 kSubEnterBoot = 0x9B;
constexpr quint8 kSubRomVersion = 0x90;
constexpr quint8 kSubModelName = 0x93;
constexpr quint8 kSubEepromBlock = 0x83;
constexpr quint8 kSubEepromInit = 0x71;
constexpr quint8 kSubEepromFactory = 0x6F;
constexpr quint8 kSubReadBlock0 = 0x70;
constexpr quint8 kSubReadBlock1 = 0x72;
constexpr quint8 kSubReadBlock2 = 0x73;
constexpr quint8 kSubReadRfChip = 0x7C;
// 126 is the largest n for which 3 + 2n still fits in a byte: 3 + 252 = 255.
constexpr int kMaxWords = 126;  // the reply's length byte holds 3 + 2n

// Callers check the size first, so i must lie within bytes.
quint8 at(const QByteArray &bytes, int i)
{
    return static_cast<quint8>(bytes[i]);
}

QByteArray nineChars(QByteArray text)
{
    // Cuts to 9 characters and pads with spaces, so "V1.2" becomes "V1.2" followed by five blanks.
    text = text.left(9);
    text.resize(9, ' ');
    return text;
}

}  // namespace

RwFirmware::RwFirmware(ReaderWriter &rw) : rw_(rw) {}

void RwFirmware::receive(QByteArrayView bytes)
{
    reader_.feed(bytes);
    // This is re-checked for every frame, because only firmware mode lets this object answer.
    while (rw_.mode() == DeviceMode::Firmware) {
        std::optional<RwRequest> request = reader_.next();
        if (!request)
            return;
        DeviceContext &ctx = rw_.context();
        // The silent fault matches the first data byte, the sub-command. Such frames get no reply
        // but are still logged.
        const bool silent =
            !request->data.isEmpty() && ctx.faults.get().silentRwSubCommands.count(at(request->data, 0));
        Answer answer = silent ? Answer{{}, QStringLiteral("silent (fault)")} : handle(*request);
        if (!answer.reply.isEmpty())
            ctx.link.transmit(answer.reply, milliseconds{0}, answer.delay);
        ctx.link.log(QStringLiteral("R/W   <- %1 | -> %2 | %3")
                         .arg(hexText(request->raw),
                              answer.reply.isEmpty() ? QStringLiteral("(none)") : hexText(answer.reply), answer.what));
        if (answer.enterBoot) {
            rw_.enterBootProgram();
            return;  // anything behind the entry frame was meant for nobody
        }
    }
}

RwFirmware::Answer RwFirmware::refuse(char status, const QByteArray &data, const QString &why)
{
    // The refusal echoes only the first data byte, or nothing when data is empty.
    ++rw_.context().counters.rwRejected;
    return {rwReply(status, data.left(1)), why};
}

QByteArray RwFirmware::reply(const QByteArray &data)
{
    // The corruptChecksums fault is consumed once per accepted reply, and when it fires the
    // reply's sum is altered.
    return rwReply(rwStatus::kAccepted, data, rw_.context().faults.consume(&FaultSettings::corruptChecksums));
}

RwFirmware::Answer RwFirmware::handle(const RwRequest &request)
{
    // A checksum failure is refused with status '1' and no data. It is counted as rejected but not
    // as a command.
    if (!request.checksumOk) {
        ++rw_.context().counters.rwRejected;
        return {rwReply(rwStatus::kChecksum, {}), QStringLiteral("refused: checksum")};
    }
    if (request.data.isEmpty())
        return refuse(rwStatus::kParameter, request.data, QStringLiteral("refused: no sub-command"));
    ++rw_.context().counters.rwCommands;
    if (request.command == kQuery)
        return handleQuery(request.data);
    if (request.command == kSet)
        return handleSet(request.data);
    return refuse(rwStatus::kUnknown, request.data, QStringLiteral("refused: unknown command"));
}

RwFirmware::Answer RwFirmware::handleQuery(const QByteArray &data)
{
    // The fault settings are copied once for this request.
    const FaultSettings faults = rw_.context().faults.get();
    switch (at(data, 0)) {
    case kSubRomVersion: {
        // The request must be exactly 0x90 followed by 0x00. The reply is the sub-command plus
        // nine characters, ten data bytes in all.
        if (data.size() != 2 || at(data, 1) != 0x00)
            return refuse(rwStatus::kParameter, data, QStringLiteral("refused: ROM version parameters"));
        // A non-empty reportRomVersion fault replaces the real version in the reply only.
        const QByteArray version =
            nineChars(faults.reportRomVersion.isEmpty() ? rw_.romVersion() : faults.reportRomVersion);
        return {reply(QByteArray(1, static_cast<char>(kSubRomVersion)) + version),
                QStringLiteral("ROM version \"%1\"").arg(QString::fromLatin1(version))};
    }
    case kSubModelName: {
        if (data.size() != 1)
            return refuse(rwStatus::kParameter, data, QStringLiteral("refused: model name parameters"));
        const QByteArray name = nineChars(faults.reportModelName.isEmpty() ? rw_.modelName() : faults.reportModelName);
        return {reply(QByteArray(1, static_cast<char>(kSubModelName)) + name),
                QStringLiteral("model name \"%1\"").arg(QString::fromLatin1(name))};
    }
    case kSubEepromBlock:
    case kSubReadBlock0:
    case kSubReadBlock1:
    case kSubReadBlock2:
    case kSubReadRfChip: return readEeprom(data);
    default: return refuse(rwStatus::kUnknown, data, QStringLiteral("refused: unknown query"));
    }
}

RwFirmware::Answer RwFirmware::handleSet(const QByteArray &data)
{
    DeviceContext &ctx = rw_.context();
    switch (at(data, 0)) {
    case kSubDousaMode:
    case kSubDousaModeVariant:
        // The request must be seven bytes with byte 4 equal to 0x01. The whole request is kept in
        // lastDousaMode and only the sub-command is echoed.
        if (data.size() != 7 || at(data, 4) != 0x01)
            return refuse(rwStatus::kParameter, data, QStringLiteral("refused: DousaModeSet parameters"));
        rw_.lastDousaMode = data;
        return {reply(data.left(1)), QStringLiteral("DousaModeSet")};
    case kSubEnterBoot: {
        // Everything after the sub-command must equal the configured entry code byte for byte.
        const QByteArray code = data.mid(1);
        // The fault refusal is checked before the code, so it applies even to a correct code.
        if (ctx.faults.get().refuseProgramModeEntry)
            return refuse(rwStatus::kParameter, data, QStringLiteral("program-mode entry refused (fault)"));
        if (code != ctx.config.entryCode)
            return refuse(rwStatus::kParameter, data, QStringLiteral("program-mode entry refused: wrong code"));
        Answer answer{reply(data.left(1)), QStringLiteral("program-mode entry: boot program takes the line")};
        // This flag makes receive switch to the boot program after this reply has been
        // transmitted.
        answer.enterBoot = true;
        return answer;
    }
    case kSubEepromBlock: return writeEeprom(data);
    case kSubEepromInit:
    case kSubEepromFactory: return initEeprom(data);
    default: return refuse(rwStatus::kUnknown, data, QStringLiteral("refused: unknown setting"));
    }
}

RwFirmware::Answer RwFirmware::readEeprom(const QByteArray &data)
{
    DeviceContext &ctx = rw_.context();
    const quint8 sub = at(data, 0);
    // Sub 0x83 carries a block number: [0x83, block, selector, count]. The other read subs use
    // [sub, selector, count].
    const bool withBlock = sub == kSubEepromBlock;
    const int fields = withBlock ? 4 : 3;
    if (data.size() != fields)
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM read parameters"));
    const quint8 block = withBlock ? at(data, 1) : 0;
    // fields - 2 and fields - 1 pick the selector and the count in either layout.
    const quint8 selector = at(data, fields - 2);
    const int words = at(data, fields - 1);
    if (selector != 0x01 || words == 0 || words > kMaxWords)
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM selector or count"));

    Eeprom::View view = Eeprom::View::Work;
    int offset = 0;
    switch (sub) {
    case kSubReadBlock0: offset = Eeprom::workOffsetOfBlock(0); break;
    case kSubReadBlock1: offset = Eeprom::workOffsetOfBlock(1); break;
    case kSubReadBlock2: offset = Eeprom::workOffsetOfBlock(2); break;
    case kSubReadRfChip: view = Eeprom::View::RfChip; break;
    default:
        // Block 0xFE reads the factory view and 0xFF the work view from offset 0. Any other block
        // uses its work offset, and is refused when workOffsetOfBlock returns a negative value.
        if (block == 0xFE)
            view = Eeprom::View::Factory;
        else if (block != 0xFF && (offset = Eeprom::workOffsetOfBlock(block)) < 0)
            return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM block"));
    }
    // Each word is two bytes, so 126 words request 252 bytes.
    std::optional<QByteArray> bytes = rw_.eeprom().read(view, offset, 2 * words);
    if (!bytes)
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM range"));

    const FaultSettings faults = ctx.faults.get();
    // The flip fault inverts one byte of the read data. It acts only after a successful write on
    // this firmware instance, and only when the offset lies inside the data.
    if (eepromWritten_ && faults.eepromReadBackFlipOffset >= 0 && faults.eepromReadBackFlipOffset < bytes->size())
        (*bytes)[faults.eepromReadBackFlipOffset] = static_cast<char>(~(*bytes)[faults.eepromReadBackFlipOffset]);
    QByteArray head;
    head.append(static_cast<char>(sub)).append(static_cast<char>(selector));
    // The eepromWrongCount fault reports one word fewer than are actually sent.
    head.append(static_cast<char>(faults.eepromWrongCount ? words - 1 : words));
    ++ctx.counters.eepromReads;
    const QString what =
        withBlock ? QStringLiteral("EEPROM read block %1, %2 words").arg(block, 2, 16, QLatin1Char('0')).arg(words)
                  : QStringLiteral("EEPROM read (sub %1), %2 words").arg(sub, 2, 16, QLatin1Char('0')).arg(words);
    return {reply(head + *bytes), what, faults.eepromReplyDelay};
}

RwFirmware::Answer RwFirmware::writeEeprom(const QByteArray &data)
{
    DeviceContext &ctx = rw_.context();
    if (data.size() < 4)
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM write parameters"));
    const quint8 block = at(data, 1);
    const int words = at(data, 3);
    // The length must be 4 + 2 * words. For example, 3 words need 10 bytes: sub, block, selector,
    // count and 6 data bytes.
    if (at(data, 2) != 0x01 || words == 0 || data.size() != 4 + 2 * words)
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM selector or count"));
    // The counter grows before the comparison, so a setting of 2 refuses the second request that
    // passed the parameter checks. A setting of 0 never matches.
    if (++eepromWriteRequests_ == ctx.faults.get().refuseEepromWrite)
        return refuse(rwStatus::kParameter, data, QStringLiteral("EEPROM write refused (fault)"));
    if (!rw_.eeprom().write(block, data.mid(4)))
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM range"));
    // Later reads count as read-backs for the flip fault.
    eepromWritten_ = true;
    ++ctx.counters.eepromWrites;
    return {reply(data.left(1)),
            QStringLiteral("EEPROM write block %1, %2 words").arg(block, 2, 16, QLatin1Char('0')).arg(words),
            ctx.faults.get().eepromReplyDelay};
}

RwFirmware::Answer RwFirmware::initEeprom(const QByteArray &data)
{
    DeviceContext &ctx = rw_.context();
    const quint8 sub = at(data, 0);
    QString what;
    // Three shapes are accepted. [0x6F] restores factory contents, [0x71] loads the defaults of
    // the current ROM version, and [0x71, 0x01] does the same with initialise's second argument
    // true. Anything else is refused.
    if (sub == kSubEepromFactory && data.size() == 1) {
        rw_.eeprom().restoreFactory();
        what = QStringLiteral("EEPROM factory initialisation");
    } else if (sub == kSubEepromInit && data.size() == 1) {
        rw_.eeprom().initialise(rw_.romVersion(), false);
        what = QStringLiteral("EEPROM initialised to the defaults of %1").arg(QString::fromLatin1(rw_.romVersion()));
    } else if (sub == kSubEepromInit && data.size() == 2 && at(data, 1) == 0x01) {
        rw_.eeprom().initialise(rw_.romVersion(), true);
        what = QStringLiteral("EEPROM initialised to the defaults of %1 (ScanMode)")
                   .arg(QString::fromLatin1(rw_.romVersion()));
    } else {
        return refuse(rwStatus::kParameter, data, QStringLiteral("refused: EEPROM init parameters"));
    }
    ++ctx.counters.eepromInits;
    // All three EEPROM replies carry the eepromReplyDelay fault delay.
    return {reply(data.left(1)), what, ctx.faults.get().eepromReplyDelay};
}

}  // namespace kx4sim
