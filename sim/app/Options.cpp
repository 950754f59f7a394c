/*
 * Turns the simulator's command line into Options. The knob table registers every option with
 * QCommandLineParser. Each set option is then parsed and validated into the device configuration
 * or the fault settings. The first bad value stops parsing with a message and exit code 2. Help
 * and version also return false, but with exit code 0 and the text to print. Only a complete parse
 * returns true.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace kx4sim {

namespace {

// One command-line option: its name without dashes, the placeholder for its value, and its help
// text.
struct Knob {
    const char *name;
    const char *value;  // nullptr: a flag
    const char *help;
};

// Options are added in this order, which is the order --help lists them.
const Knob kKnobs[] = {
    {"address", "ip", "Loopback address to serve on (default 127.0.0.2)."},
    {"tcp-port", "port", "TCP pass-through port (default 10777, 0 = any free)."},
    {"udp-port", "port", "UDP configuration port (default 30718, 0 = any free)."},
    {"rw-baud", "bps", "R/W firmware's own speed: 9600/19200/38400/57600/115200 (default 115200)."},
    {"server-baud", "bps", "Device server's serial speed at power-on (default 9600)."},
    {"mcu", "type", "RX231, RX630 or RX63T (default RX231)."},
    {"id-code", "text", "Protect the boot program with this 16-character ID code."},
    {"entry-code", "text", "Program-mode entry code the firmware accepts (default 408351976)."},
    {"rom-version", "text", "ROM version of the running firmware, 9 characters (default N468-1.00)."},
    {"model-name", "text", "Model name, 9 characters (default \"N468     \")."},
    {"flash", "file", "Raw 262144-byte image to preload into the user area."},
    {"real-timing", nullptr, "10 bits per byte at line speed, plus flash processing times."},
    {"udp-device-info", nullptr, "Send an F7 device-information datagram after each setup write."},
    {"device-id", "text", "Device ID in the F7 device information, 2 ASCII characters (default X5)."},
    {"firmware-version", "m.n", "Device server firmware in the F7 device information, two digits (default 6.5)."},
    {"mac", "address",
     "MAC address in the F7 device information, 00-20-4A-12-34-56 or 00:20:4a:12:34:56\n"
     "(default 00-20-4A and the low three bytes of --address)."},
    {"boot-at-power-on", nullptr, "Start in the MCU's boot program (a R/W left for a re-write)."},
    {"verdict-file", "file", "Also write the final verdict to this file."},
    {"dump-flash", "file", "On exit, write the user area (262144 raw bytes) to this file; the verdict names it."},
    {"quiet", nullptr, "Print only the verdict, not one line per exchange."},
    {"refuse-command", "code:error", "Refuse this boot command (hex) with this error code (hex); repeatable."},
    {"refuse-unit", "n[:error]", "Refuse the nth 256-byte programming unit (error default 53)."},
    {"silent-command", "code", "Never answer this boot command (hex); repeatable."},
    {"silent-after-units", "n", "Boot program falls silent after n programmed units."},
    {"close-after-units", "n", "Device server drops the TCP link after n programmed units."},
    {"close-on-command", "code", "Device server drops the TCP link when this boot command (hex) arrives."},
    {"close-in-read", "n", "Device server drops the TCP link halfway through the reply to the nth memory read."},
    {"crc-fault", "kind", "Answer 0x9F with a wrong CRC: value, header or short."},
    {"mem-read-fault", "kind[:after[:count]]",
     "Answer memory reads with a wrong checksum (checksum) or cut short (short): after `after` good reads, "
     "for `count` reads (default: every one)."},
    {"garble-replies", "n", "Garble the next n reply bytes."},
    {"drop-replies", "n", "Drop the next n reply bytes."},
    {"drop-incoming", "n", "Drop the next n bytes from the host."},
    {"corrupt-checksums", "n", "Corrupt the checksum of the next n replies that carry one."},
    {"flood", "n", "Send n junk bytes ahead of the next reply (more than 16384 overflows the tool)."},
    {"report-model", "text", "Report this model name (9 characters) instead of the real one."},
    {"report-version", "text", "Report this ROM version (9 characters) instead of the real one."},
    {"refuse-entry", nullptr, "Refuse the program-mode entry even with the right code."},
    {"silent-after-restart", nullptr, "Firmware never answers after 0x9D."},
    {"silent-rw", "sub", "Never answer R/W frames with this sub-command (hex); repeatable."},
    {"eeprom-flip", "offset", "EEPROM reads after a write return this data byte inverted."},
    {"eeprom-wrong-count", nullptr, "EEPROM read replies repeat the word count minus one."},
    {"eeprom-delay", "ms", "EEPROM replies go out this late."},
    {"refuse-eeprom-write", "n", "Refuse the nth EEPROM write (1-based); the EEPROM keeps what it held."},
    {"udp-silent", nullptr, "Never answer UDP configuration messages."},
    {"udp-junk", nullptr, "Send junk datagrams (a forged record under wrong command bytes) ahead of each setup reply."},
    {"udp-delay", "ms", "Answer UDP configuration messages this late."},
    {"udp-reply-from", "ip", "Answer UDP from this other local address (the tool must ignore it)."},
    {"refuse-connect-after-write", "n[:ms]",
     "After the nth accepted setup write the device server restarts its TCP channel: connects are refused\n"
     "for ms milliseconds (default 2000)."},
};

// Parses in the given base. *out is written even when parsing fails (Qt yields 0 then), so callers
// check the result before using the value.
bool toInt(const QString &text, int base, int *out)
{
    bool ok = false;
    *out = text.toInt(&ok, base);
    return ok;
}

// Accepts hex text whose value fits in one byte; for example, "9f" gives 0x9F and "100" is
// refused. *out is untouched on failure.
bool hexByte(const QString &text, quint8 *out)
{
    int value = 0;
    if (!toInt(text, 16, &value) || value < 0 || value > 0xFF)
        return false;
    *out = static_cast<quint8>(value);
    return true;
}

// The separator is ':' when the text has any colon and '-' otherwise, so mixed separators fail the
// six-part count. Each part must be exactly two characters and valid hex. For example,
// "00:20:4a:12:34:56" gives six bytes. *out changes only on success.
bool parseMac(const QString &text, QByteArray *out)
{
    const QStringList parts = text.split(text.contains(QLatin1Char(':')) ? QLatin1Char(':') : QLatin1Char('-'));
    if (parts.size() != 6)
        return false;
    QByteArray mac;
    for (const QString &part : parts) {
        quint8 byte = 0;
        if (part.size() != 2 || !hexByte(part, &byte))
            return false;
        mac.append(static_cast<char>(byte));
    }
    *out = mac;
    return true;
}

// Only the form digit, point, digit is accepted; for example, "6.5" gives major 6 and minor 5,
// while "10.1" and "6" are refused.
bool parseFirmwareVersion(const QString &text, int *major, int *minor)
{
    const bool digits = text.size() == 3 && text[0].isDigit() && text[1] == QLatin1Char('.') && text[2].isDigit();
    if (!digits)
        return false;
    *major = text[0].digitValue();
    *minor = text[2].digitValue();
    return true;
}

// A ROM version or model name field: exactly 9 Latin-1 characters, as the firmware
// answers them; anything else is refused rather than cut or padded.
bool nine(const QString &text, QByteArray *field)
{
    // Checked before toLatin1, because toLatin1 replaces characters above 0xFF instead of failing.
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() <= 0xFF; });
    if (text.size() != 9 || !latin1)
        return false;
    *field = text.toLatin1();
    return true;
}

}  // namespace

bool parseOptions(const QStringList &arguments, Options *o, QString *message, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated KX4 N468 reader/writer behind a network device server: TCP pass-through,\n"
                       "UDP configuration, R/W firmware and RX boot program. Loopback addresses only.\n"
                       "Logs one line per exchange; prints a verdict on exit (SIGINT/SIGTERM)."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Knobs with a value placeholder take an argument. The others are flags, read only through
    // isSet.
    for (const Knob &k : kKnobs) {
        if (k.value)
            parser.addOption({QString::fromLatin1(k.name), QString::fromLatin1(k.help), QString::fromLatin1(k.value)});
        else
            parser.addOption({QString::fromLatin1(k.name), QString::fromLatin1(k.help)});
    }
    *exitCode = 2;
    // A parse error, such as an unknown option or a missing value, returns the parser's text with
    // exit code 2.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    // Help and version end the run without error: the function returns false with exit code 0 and
    // the text to print in *message.
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        *exitCode = 0;
        return false;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        *message = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        *exitCode = 0;
        return false;
    }
    // Helpers take the knob names as C strings. fail stores the message and yields false, so each
    // check can simply return it.
    auto value = [&](const char *name) { return parser.value(QString::fromLatin1(name)); };
    auto values = [&](const char *name) { return parser.values(QString::fromLatin1(name)); };
    auto isSet = [&](const char *name) { return parser.isSet(QString::fromLatin1(name)); };
    auto fail = [&](const QString &why) {
        *message = why;
        return false;
    };
    // An unset numeric option passes and leaves its field as it was. A set one must be a base-10
    // integer, with no range check here.
    auto intOption = [&](const char *name, int *out) { return !isSet(name) || toInt(value(name), 10, out); };

    DeviceConfig &c = o->config;
    if (isSet("address")) {
        // Text that does not parse gives a null address, which is refused together with any
        // non-loopback address such as 192.168.0.1.
        c.address = QHostAddress(value("address"));
        if (c.address.isNull() || !c.address.isLoopback())
            return fail(QStringLiteral("--address must be a loopback address (127.0.0.0/8)"));
    }
    int number = 0;
    // Both ports share one check. 0 is allowed, and the 65535 upper bound keeps the quint16 cast
    // from wrapping.
    for (auto [name, port] : {std::pair{"tcp-port", &c.tcpPort}, std::pair{"udp-port", &c.udpPort}}) {
        if (isSet(name)) {
            if (!toInt(value(name), 10, &number) || number < 0 || number > 65535)
                return fail(QStringLiteral("--%1: not a port").arg(QLatin1String(name)));
            *port = static_cast<quint16>(number);
        }
    }
    for (auto [name, baud] : {std::pair{"rw-baud", &c.rwBaud}, std::pair{"server-baud", &c.serverBaud}}) {
        if (isSet(name)) {
            // toInt writes straight into the config field, so a refused speed stays in that field,
            // but the function then returns false.
            if (!toInt(value(name), 10, baud)
                || (*baud != 9600 && *baud != 19200 && *baud != 38400 && *baud != 57600 && *baud != 115200))
                return fail(QStringLiteral("--%1: one of 9600, 19200, 38400, 57600, 115200").arg(QLatin1String(name)));
        }
    }
    if (isSet("mcu") && !parseMcuName(value("mcu"), &c.mcu))
        return fail(QStringLiteral("--mcu: RX231, RX630 or RX63T"));
    if (isSet("id-code")) {
        // The size is checked after toLatin1 and so counts bytes. A 16-character ASCII code
        // passes; 15 characters fail.
        c.idCode = value("id-code").toLatin1();
        if (c.idCode.size() != 16)
            return fail(QStringLiteral("--id-code: 16 characters"));
    }
    // The entry code is taken as given, with no length or character check.
    if (isSet("entry-code"))
        c.entryCode = value("entry-code").toLatin1();
    // ROM version and model name share one rule: exactly nine Latin-1 characters, padded by the
    // user.
    for (auto [name, field] : {std::pair{"rom-version", &c.romVersion}, std::pair{"model-name", &c.modelName}}) {
        if (isSet(name) && !nine(value(name), field))
            return fail(QStringLiteral("--%1: 9 characters (pad with blanks: \"N468     \")").arg(QLatin1String(name)));
    }
    if (isSet("device-id")) {
        c.deviceId = value("device-id").toLatin1();
        // Only bytes 0x21 to 0x7E pass, so space and DEL are refused, and bytes of 0x80 and above
        // fail whether char is signed or not.
        const bool printable =
            std::all_of(c.deviceId.cbegin(), c.deviceId.cend(), [](char ch) { return ch > 0x20 && ch < 0x7F; });
        if (c.deviceId.size() != 2 || !printable)
            return fail(QStringLiteral("--device-id: 2 printable ASCII characters"));
    }
    if (isSet("firmware-version")
        && !parseFirmwareVersion(value("firmware-version"), &c.firmwareMajor, &c.firmwareMinor))
        return fail(QStringLiteral("--firmware-version: two digits, e.g. 6.5"));
    if (isSet("mac") && !parseMac(value("mac"), &c.mac))
        return fail(QStringLiteral("--mac: six hex bytes, e.g. 00-20-4A-12-34-56"));
    // These flags are assigned whether or not they are set, so each is false unless given.
    c.realTiming = isSet("real-timing");
    c.udpDeviceInfo = isSet("udp-device-info");
    c.bootAtPowerOn = isSet("boot-at-power-on");
    // value() of an unset option is an empty string, so an empty path means the file was not
    // requested.
    o->flashFile = value("flash");
    o->verdictFile = value("verdict-file");
    o->dumpFlashFile = value("dump-flash");
    o->quiet = isSet("quiet");

    FaultSettings &f = o->faults;
    // Repeatable. Each item is a hex code, a colon and a hex error. A later item for the same code
    // assigns its error over the earlier one.
    for (const QString &item : values("refuse-command")) {
        const QStringList parts = item.split(QLatin1Char(':'));
        quint8 code = 0, error = 0;
        if (parts.size() != 2 || !hexByte(parts[0], &code) || !hexByte(parts[1], &error))
            return fail(QStringLiteral("--refuse-command: code:error in hex, e.g. 48:80"));
        f.refuseBootCommand[code] = error;
    }
    if (isSet("refuse-unit")) {
        // split always returns at least one part, so parts[0] exists. The unit is base 10 and the
        // error hex, for example 5:53. Without :error, refuseUnitError keeps its default.
        const QStringList parts = value("refuse-unit").split(QLatin1Char(':'));
        if (!toInt(parts[0], 10, &f.refuseUnit) || (parts.size() == 2 && !hexByte(parts[1], &f.refuseUnitError)))
            return fail(QStringLiteral("--refuse-unit: n or n:error"));
    }
    // Each repeated --silent-command adds one hex code.
    for (const QString &item : values("silent-command")) {
        quint8 code = 0;
        if (!hexByte(item, &code))
            return fail(QStringLiteral("--silent-command: a command code in hex"));
        f.silentBootCommands.insert(code);
    }
    for (const QString &item : values("silent-rw")) {
        quint8 code = 0;
        if (!hexByte(item, &code))
            return fail(QStringLiteral("--silent-rw: a sub-command in hex"));
        f.silentRwSubCommands.insert(code);
    }
    if (isSet("close-on-command")) {
        quint8 code = 0;
        if (!hexByte(value("close-on-command"), &code))
            return fail(QStringLiteral("--close-on-command: a command code in hex"));
        f.closeLinkOnBootCommand = code;
    }
    if (isSet("crc-fault")) {
        const QString kind = value("crc-fault");
        // Unknown kinds map to None, which doubles as the refusal test below.
        f.crcReply = kind == QLatin1String("value")    ? CrcFault::WrongValue
                     : kind == QLatin1String("header") ? CrcFault::WrongHeader
                     : kind == QLatin1String("short")  ? CrcFault::Short
                                                       : CrcFault::None;
        if (f.crcReply == CrcFault::None)
            return fail(QStringLiteral("--crc-fault: value, header or short"));
    }
    if (isSet("mem-read-fault")) {
        // The first part picks the kind. An optional :after (zero or more good reads first) and
        // :count (at least 1) follow, for example short:100:3. Omitted parts keep their defaults,
        // and more than three parts fail.
        const QStringList parts = value("mem-read-fault").split(QLatin1Char(':'));
        f.memReadFault = parts[0] == QLatin1String("checksum") ? MemReadFault::WrongChecksum
                         : parts[0] == QLatin1String("short")  ? MemReadFault::Short
                                                               : MemReadFault::None;
        if (f.memReadFault == MemReadFault::None || parts.size() > 3
            || (parts.size() > 1 && (!toInt(parts[1], 10, &f.memReadFaultAfter) || f.memReadFaultAfter < 0))
            || (parts.size() > 2 && (!toInt(parts[2], 10, &f.memReadFaultCount) || f.memReadFaultCount < 1)))
            return fail(
                QStringLiteral("--mem-read-fault: checksum or short, then :after and :count, e.g. short:100:3"));
    }
    // The delays are parsed as plain ints because intOption writes an int. They become
    // milliseconds further down.
    int eepromDelay = 0, udpDelay = 0;
    // Evaluation stops at the first bad number, and one message covers every numeric option.
    if (!intOption("silent-after-units", &f.silentAfterUnits) || !intOption("close-after-units", &f.closeLinkAfterUnits)
        || !intOption("garble-replies", &f.garbleReplyBytes) || !intOption("drop-replies", &f.dropReplyBytes)
        || !intOption("drop-incoming", &f.dropIncomingBytes) || !intOption("corrupt-checksums", &f.corruptChecksums)
        || !intOption("flood", &f.floodBytes) || !intOption("eeprom-flip", &f.eepromReadBackFlipOffset)
        || !intOption("eeprom-delay", &eepromDelay) || !intOption("udp-delay", &udpDelay)
        || !intOption("refuse-eeprom-write", &f.refuseEepromWrite)
        || !intOption("close-in-read", &f.closeLinkInMemoryRead))
        return fail(QStringLiteral("a numeric option has no number"));
    // An unset delay stays 0 and sets 0 ms, replacing whatever the field held before.
    f.eepromReplyDelay = std::chrono::milliseconds(eepromDelay);
    f.udpReplyDelay = std::chrono::milliseconds(udpDelay);
    for (auto [name, field] :
         {std::pair{"report-model", &f.reportModelName}, std::pair{"report-version", &f.reportRomVersion}}) {
        if (isSet(name) && !nine(value(name), field))
            return fail(QStringLiteral("--%1: 9 characters (pad with blanks: \"N468     \")").arg(QLatin1String(name)));
    }
    // Like the flags above, these fault switches become false when absent.
    f.refuseProgramModeEntry = isSet("refuse-entry");
    f.silentAfterRestart = isSet("silent-after-restart");
    f.eepromWrongCount = isSet("eeprom-wrong-count");
    f.udpSilent = isSet("udp-silent");
    f.udpJunkBeforeReply = isSet("udp-junk");
    if (isSet("refuse-connect-after-write")) {
        const QStringList parts = value("refuse-connect-after-write").split(QLatin1Char(':'));
        // ms starts from the current refuseConnectFor, so n alone keeps that duration. n must be
        // at least 1, and so must ms when given. For example, 2:500 means the second write and 500
        // ms.
        int ms = static_cast<int>(f.refuseConnectFor.count());
        if (parts.size() > 2 || !toInt(parts[0], 10, &f.refuseConnectAfterWrite) || f.refuseConnectAfterWrite < 1
            || (parts.size() == 2 && (!toInt(parts[1], 10, &ms) || ms < 1)))
            return fail(QStringLiteral("--refuse-connect-after-write: n or n:ms, e.g. 1:2000"));
        f.refuseConnectFor = std::chrono::milliseconds(ms);
    }
    if (isSet("udp-reply-from")) {
        // Same rule as --address: a null or non-loopback address is refused.
        f.udpReplyFrom = QHostAddress(value("udp-reply-from"));
        if (f.udpReplyFrom.isNull() || !f.udpReplyFrom.isLoopback())
            return fail(QStringLiteral("--udp-reply-from must be a loopback address"));
    }
    *exitCode = 0;
    // The exit code is reset to 0 only here. Every earlier error return leaves it at 2.
    return true;
}

}  // namespace kx4sim
