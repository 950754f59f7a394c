#include "CliOptions.h"

#include "DeviceAddress.h"
#include "FirmwareFileLoader.h"
#include "FirmwareImage.h"
#include "McuProfile.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kx4::cli {
namespace {

constexpr int kIdCodeLength = 16;
constexpr int kEntryCodeLength = 9;
constexpr int kRomVersionLength = 9;
constexpr int kMaxJobs = 256;

bool IsDecimalDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "RX231, RX630 or RX63T": the supported MCUs, from the boot-mode code's table.
QString McuNameChoices()
{
    QStringList names;
    for (const McuProfile& profile : McuProfiles()) {
        names.append(Latin1(profile.name));
    }
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// "4K 8K ... 2M": every ROM size of the settings, in their order.
QString RomSizeNames()
{
    QStringList names;
    for (int index = 0; index < kRomSizeIndexCount; ++index) {
        names.append(Latin1(RomSizeName(index)));
    }
    return names.join(QLatin1Char(' '));
}

bool IsPrintableAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) {
            return false;
        }
    }
    return true;
}

// The commands an option belongs to, as bits.
enum CommandBit : unsigned {
    kUpdate = 1U << 0,
    kDetect = 1U << 1,
    kImage = 1U << 2,
    kFleet = 1U << 3,
    kRestore = 1U << 4,
    kDiscover = 1U << 5,
    kReadFlash = 1U << 6,
};
constexpr unsigned kTalksToReader = kUpdate | kDetect | kFleet | kRestore | kDiscover | kReadFlash;
// The options that change what an update writes: refused by an inventory.
constexpr unsigned kWrites = kUpdate | kFleet;
// What the boot-mode opening needs: the R/W's own firmware takes it into program mode.
constexpr unsigned kOpensBootMode = kUpdate | kFleet | kReadFlash;

// The longest time `discover` waits for answers.
constexpr int kMaxDiscoverTimeoutMs = 600000;

unsigned CommandBitOf(Command command)
{
    switch (command) {
        case Command::Update:
            return kUpdate;
        case Command::Detect:
            return kDetect;
        case Command::Image:
            return kImage;
        case Command::Fleet:
            return kFleet;
        case Command::SettingsRestore:
            return kRestore;
        case Command::Discover:
            return kDiscover;
        case Command::ReadFlash:
            return kReadFlash;
        default:
            return 0;
    }
}

constexpr std::array<Command, 7> kCommands{Command::Update,   Command::Detect,          Command::Image,
                                           Command::Fleet,    Command::SettingsRestore, Command::Discover,
                                           Command::ReadFlash};

// "update and fleet", "update, detect, fleet and settings-restore".
QString CommandList(unsigned commands)
{
    QStringList names;
    for (const Command command : kCommands) {
        if ((commands & CommandBitOf(command)) != 0) {
            names << CommandName(command);
        }
    }
    if (names.size() < 2) {
        return names.join(QString());
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption host{"host", "device server address", "ADDR"};
    QCommandLineOption port{"port", "device server TCP port", "PORT"};
    QCommandLineOption image{"image", "firmware file", "FILE"};
    QCommandLineOption from{"from", "settings backup file", "FILE"};
    QCommandLineOption rewrite{"rewrite"};
    QCommandLineOption noRestore{"no-restore"};
    QCommandLineOption scanMode{"scan-mode"};
    QCommandLineOption debug{"debug"};
    QCommandLineOption tx{"tx"};
    QCommandLineOption rx{"rx"};
    QCommandLineOption udpPort{"udp-port", "", "N"};
    QCommandLineOption cpu{"cpu", "", "TYPE"};
    QCommandLineOption romSize{"rom-size", "", "SIZE"};
    QCommandLineOption resWait{"res-wait", "", "MS"};
    QCommandLineOption freq{"freq", "", "MHZ"};
    QCommandLineOption speed{"speed", "", "BPS"};
    QCommandLineOption idCode{"id-code", "", "CODE16"};
    QCommandLineOption idCodeFallback{"id-code-fallback", "", "CODE16"};
    QCommandLineOption entryCode{"entry-code", "", "DIGITS"};
    QCommandLineOption help{QStringList{"h", "help"}};
    QCommandLineOption version{"version"};
    // Many readers in one run, and machine-readable output.
    QCommandLineOption udpLocalPort{"udp-local-port", "", "N"};
    QCommandLineOption json{"json"};
    QCommandLineOption skipIfVersion{"skip-if-version", "", "TEXT"};
    QCommandLineOption targets{"targets", "", "FILE"};
    QCommandLineOption jobs{"jobs", "", "N"};
    QCommandLineOption logDir{"log-dir", "", "DIR"};
    QCommandLineOption report{"report", "", "FILE"};
    QCommandLineOption allowForeignImage{"allow-foreign-image"};
    QCommandLineOption anyDevice{"any-device"};
    // Knowing a site: discovery and the inventory.
    QCommandLineOption broadcast{"broadcast", "", "ADDR"};
    QCommandLineOption range{"range", "", "RANGE"};
    QCommandLineOption timeout{"timeout", "", "MS"};
    QCommandLineOption targetsOut{"targets-out", "", "FILE"};
    QCommandLineOption probe{"probe"};
    QCommandLineOption detectOnly{"detect-only"};
    // Reading the flash into a file, keeping the old firmware.
    QCommandLineOption out{"out", "", "FILE"};
    QCommandLineOption keepOldFirmware{"keep-old-firmware"};
    // The run's time-stamped record; a fleet gives one to each child.
    QCommandLineOption log{"log", "", "FILE"};

    // Which commands use each option; any other command refuses it.
    const std::vector<std::pair<const QCommandLineOption*, unsigned>> uses{
        {&host, kUpdate | kDetect | kRestore | kReadFlash},
        {&port, kUpdate | kDetect | kRestore | kDiscover | kReadFlash},
        {&image, kUpdate | kFleet},
        {&from, kRestore},
        {&rewrite, kUpdate | kFleet},
        {&noRestore, kUpdate | kFleet},
        {&scanMode, kUpdate | kFleet},
        {&debug, kTalksToReader | kImage},
        {&tx, kTalksToReader},
        {&rx, kTalksToReader},
        {&udpPort, kTalksToReader},
        {&udpLocalPort, kTalksToReader},
        // The MCU and its ROM size set the flash window an image is loaded into.
        {&cpu, kOpensBootMode | kImage},
        {&romSize, kOpensBootMode | kImage},
        {&resWait, kOpensBootMode},
        {&freq, kOpensBootMode},
        {&speed, kOpensBootMode},
        {&idCode, kOpensBootMode},
        {&idCodeFallback, kOpensBootMode},
        // The program-mode entry code an image must carry (and the one the update sends).
        {&entryCode, kOpensBootMode | kImage},
        {&allowForeignImage, kUpdate | kFleet | kImage},
        {&anyDevice, kRestore},
        {&json, kUpdate | kDetect | kDiscover | kReadFlash},
        {&out, kReadFlash},
        {&keepOldFirmware, kUpdate | kFleet},
        {&log, kUpdate | kDetect | kRestore | kReadFlash},
        {&skipIfVersion, kUpdate | kFleet},
        {&targets, kFleet},
        {&jobs, kFleet},
        {&logDir, kFleet},
        {&report, kFleet},
        {&broadcast, kDiscover},
        {&range, kDiscover},
        {&timeout, kDiscover},
        {&targetsOut, kDiscover},
        {&probe, kDiscover},
        {&detectOnly, kFleet},
    };

    // What each option does, as "COMMAND --help" lists it: the value's name, then the text.
    struct OptionHelp {
        const QCommandLineOption* option;
        const char* text;
    };
    const std::vector<OptionHelp> descriptions{
        {&host, "the device server's IPv4 address (dotted decimal)"},
        {&port,
         "the device server's TCP port 1..65535\n"
         "(discover: the port its probes and targets file name, default 10777)"},
        {&image,
         "write FILE (.HEX/.MOT) instead of the built-in firmware; a .HEX is laid over\n"
         "the built-in firmware (the bytes it does not write stay)"},
        {&from, "the settings backup to write back"},
        {&anyDevice, "take a backup of another device server than --host/--port"},
        {&rewrite,
         "re-write mode: no search, straight to the boot program, five-speed reconnect\n"
         "after the update"},
        {&noRestore, "do not carry the EEPROM settings across (fInit 0)"},
        {&scanMode, "EEPROM re-initialisation in its ScanMode variant"},
        {&skipIfVersion, "write nothing when the R/W already runs ROM version TEXT (not with --rewrite)"},
        {&keepOldFirmware,
         "before the erase, read the R/W's firmware into a file beside the settings\n"
         "backups; nothing is erased when it cannot be kept"},
        {&out, "the firmware file to write (.mot: S-records, .hex: Intel HEX; replaced when it exists)"},
        {&cpu, "the MCU: RX231 (default), RX630 or RX63T"},
        {&romSize, "the flash window (default 256K)"},
        {&resWait, "pause after the restart and the program-mode entry (default 1000)"},
        {&freq, "the MCU's input clock (default 13.56)"},
        {&speed, "the new bit rate asked of the boot program (default 115200)"},
        {&idCode, "the ID code sent when the boot program asks for one"},
        {&idCodeFallback, "a second ID code, tried when the first is refused"},
        {&entryCode, "the program-mode entry code (9 digits; the one an image must carry)"},
        {&allowForeignImage,
         "take an image without this R/W's program-mode entry code (maintenance,\n"
         "other firmware; the R/W may not be updatable again)"},
        {&debug, "protocol detail in the log"},
        {&tx, "a dump of every byte sent"},
        {&rx, "a dump of every byte received"},
        {&udpPort, "the device server's configuration port (default 30718)"},
        {&udpLocalPort, "local port of the configuration endpoint (default: --udp-port; 0: a free one)"},
        {&json, "one JSON event per line on stdout instead of the log lines"},
        {&log,
         "also write the log into FILE, each line time-stamped, after a head naming the\n"
         "tool, the target and the image"},
        {&targets, "the targets file: one 'ADDR[:PORT] [NAME]' a line"},
        {&jobs, "at most N R/Ws at once, 1..256 (default 4)"},
        {&logDir, "where each target's log goes (default kx4update-logs/<date-time>/)"},
        {&report, "also write the summary as JSON to FILE"},
        {&detectOnly, "an inventory: detect every R/W listed, nothing written"},
        {&broadcast, "ask this broadcast address instead of every adapter's"},
        {&range, "ask every address of A.B.C.D-E or A.B.C.D/NN (at most a /22)"},
        {&timeout, "how long answers are collected after the last query (default 2000)"},
        {&targetsOut, "write a targets file for fleet (ADDR:PORT NAME, the name from the MAC)"},
        {&probe, "also read each device server's serial speed and detect its R/W on --port"},
    };

    Parser()
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({host,  port,  image,  from,           rewrite,   noRestore, scanMode,
                           debug, tx,    rx,     udpPort,        cpu,       romSize,   resWait,
                           freq,  speed, idCode, idCodeFallback, entryCode, help,      version});
        parser.addOptions({udpLocalPort, json, skipIfVersion, targets, jobs, logDir, report});
        parser.addOptions({allowForeignImage, anyDevice, out, keepOldFirmware, log});
        parser.addOptions({broadcast, range, timeout, targetsOut, probe, detectOnly});
    }

    // The options a fleet hands on to each child's `update` (or, in an inventory, its
    // `detect`), as they were given.
    QStringList ChildArguments(bool detectOnly) const
    {
        const std::vector<const QCommandLineOption*> updateOptions{
            &image,          &rewrite,   &noRestore,     &scanMode,          &debug,          &tx,    &rx,
            &udpPort,        &cpu,       &romSize,       &resWait,           &freq,           &speed, &idCode,
            &idCodeFallback, &entryCode, &skipIfVersion, &allowForeignImage, &keepOldFirmware};
        const std::vector<const QCommandLineOption*> detectOptions{&debug, &tx, &rx, &udpPort};
        QStringList arguments;
        for (const QCommandLineOption* option : detectOnly ? detectOptions : updateOptions) {
            if (!parser.isSet(*option)) {
                continue;
            }
            arguments << QStringLiteral("--") + option->names().first();
            if (!option->valueName().isEmpty()) {
                arguments << parser.value(*option);
            }
        }
        return arguments;
    }
};

// Every option at most once: a second --host must not silently replace the first.
QString RepeatedOption(const QCommandLineParser& in)
{
    const QStringList names = in.optionNames();
    QStringList seen;
    for (const QString& name : names) {
        const QString canonical = name == QLatin1String("h") ? QStringLiteral("help") : name;
        if (seen.contains(canonical)) {
            return QStringLiteral("--%1 is given more than once").arg(canonical);
        }
        seen << canonical;
    }
    return {};
}

// An option the command does not use is refused, so that nothing given is silently ignored.
QString OptionOutsideItsCommands(const Parser& p, Command command)
{
    if (command == Command::Fleet && (p.parser.isSet(p.host) || p.parser.isSet(p.port))) {
        return QStringLiteral("fleet takes its targets from --targets, not --host/--port");
    }
    const unsigned bit = CommandBitOf(command);
    for (const auto& [option, commands] : p.uses) {
        if (p.parser.isSet(*option) && (commands & bit) == 0) {
            return QStringLiteral("--%1 is for %2, not %3")
                .arg(option->names().first(), CommandList(commands), CommandName(command));
        }
    }
    // An inventory writes nothing: the options of what an update writes have no place in it.
    if (command == Command::Fleet && p.parser.isSet(p.detectOnly)) {
        for (const auto& [option, commands] : p.uses) {
            if (p.parser.isSet(*option) && (commands & kWrites) == kWrites && (commands & kDetect) == 0 &&
                option != &p.skipIfVersion && option != &p.detectOnly) {
                return QStringLiteral("--%1 changes what an update writes; fleet --detect-only writes nothing")
                    .arg(option->names().first());
            }
        }
    }
    if (p.parser.isSet(p.broadcast) && p.parser.isSet(p.range)) {
        return QStringLiteral("--broadcast and --range cannot be used together");
    }
    // Re-write mode reads no ROM version before writing, so there is nothing to compare.
    if (p.parser.isSet(p.rewrite) && p.parser.isSet(p.skipIfVersion)) {
        return QStringLiteral(
            "--skip-if-version cannot be used with --rewrite (no ROM version is read before "
            "the write)");
    }
    return {};
}

// Applies the options shared by every command; returns an error text or empty.
QString ApplySettingOptions(const Parser& p, CliOptions& o)
{
    const QCommandLineParser& in = p.parser;
    AppSettings& s = o.settings;
    s.window.fDispDebugInfo = in.isSet(p.debug) ? 1 : 0;
    s.window.fDispTxInfo = in.isSet(p.tx) ? 1 : 0;
    s.window.fDispRecInfo = in.isSet(p.rx) ? 1 : 0;
    s.window.fInit = in.isSet(p.noRestore) ? 0 : 1;
    s.window.fInitScanMode = in.isSet(p.scanMode) ? 1 : 0;
    s.window.fKeepOldFirmware = in.isSet(p.keepOldFirmware) ? 1 : 0;
    o.rewrite = in.isSet(p.rewrite);
    if (in.isSet(p.udpPort)) {
        const auto v = DecimalInRange(in.value(p.udpPort), 1, kMaxPort);
        if (!v)
            return "--udp-port needs a port number 1..65535";
        s.network.udpPort = static_cast<std::uint16_t>(*v);
    }
    if (in.isSet(p.cpu)) {
        const int type = McuTypeFromName(in.value(p.cpu).toStdString());
        if (type == 0)
            return QStringLiteral("--cpu needs ") + McuNameChoices();
        s.mcu.fCPUType = type;
    }
    if (in.isSet(p.romSize)) {
        const int index = RomSizeIndexFromName(in.value(p.romSize).toUpper().toStdString());
        if (index < 0)
            return QStringLiteral("--rom-size needs one of ") + RomSizeNames();
        s.mcu.fROMSize = index;
    }
    if (in.isSet(p.resWait)) {
        const auto v = DecimalInRange(in.value(p.resWait), 0, 60000);
        if (!v)
            return "--res-wait needs milliseconds 0..60000";
        s.window.ResWaitTime = *v;
    }
    if (in.isSet(p.freq)) {
        bool ok = false;
        const QString text = in.value(p.freq);
        const float mhz = text.trimmed() == text ? text.toFloat(&ok) : 0.0F;
        if (!ok || !std::isfinite(mhz) || mhz <= 0.0F || mhz >= 655.36F)
            return "--freq needs MHz above 0 and below 655.36";
        s.mcu.freq = mhz;
    }
    if (in.isSet(p.speed)) {
        const auto v = DecimalInRange(in.value(p.speed), 100, 6553599);
        if (!v)
            return "--speed needs a bit rate 100..6553599";
        s.mcu.BPSspeed = *v;
    }
    const auto code = [&](const QCommandLineOption& option, int length, QByteArray& target) -> QString {
        if (!in.isSet(option))
            return {};
        const QString value = in.value(option);
        if (value.size() != length || !IsPrintableAscii(value)) {
            return QStringLiteral("--%1 needs %2 printable ASCII characters").arg(option.names().first()).arg(length);
        }
        target = value.toLatin1();
        return {};
    };
    if (QString e = code(p.idCode, kIdCodeLength, s.keys.primaryIdCode); !e.isEmpty())
        return e;
    if (QString e = code(p.idCodeFallback, kIdCodeLength, s.keys.fallbackIdCode); !e.isEmpty())
        return e;
    if (in.isSet(p.entryCode)) {
        const QString value = in.value(p.entryCode);
        if (value.size() != kEntryCodeLength || !IsDecimalDigits(value)) {
            return QStringLiteral("--entry-code needs %1 digits").arg(kEntryCodeLength);
        }
        s.keys.entryCode = value.toLatin1();
    }
    return {};
}

// The options of many readers in one run and of the JSON events; returns an error text or empty.
QString ApplyFleetAndEventOptions(const Parser& p, CliOptions& o)
{
    const QCommandLineParser& in = p.parser;
    const bool fleet = o.command == Command::Fleet;
    if (in.isSet(p.udpLocalPort)) {
        const auto v = DecimalInRange(in.value(p.udpLocalPort), 0, kMaxPort);
        if (!v)
            return "--udp-local-port needs a port number 0..65535 (0: a free port)";
        o.settings.network.udpLocalPort = static_cast<std::uint16_t>(*v);
    }
    o.json = in.isSet(p.json);
    if (in.isSet(p.skipIfVersion)) {
        const QString text = in.value(p.skipIfVersion);
        if (text.isEmpty() || text.size() > kRomVersionLength || !IsPrintableAscii(text)) {
            return "--skip-if-version needs a ROM version of 1 to 9 printable ASCII characters";
        }
        o.skipIfVersion = text;
    }
    if (in.isSet(p.allowForeignImage)) {
        o.settings.image.allowForeignImage = true;
    }
    if (in.isSet(p.anyDevice)) {
        o.anyDevice = true;
    }
    if (!fleet) {
        return {};
    }
    if (!in.isSet(p.targets))
        return "fleet needs --targets FILE";
    FleetOptions& f = o.fleet;
    f.targetsFile = in.value(p.targets);
    if (in.isSet(p.jobs)) {
        const auto v = DecimalInRange(in.value(p.jobs), 1, kMaxJobs);
        if (!v)
            return QStringLiteral("--jobs needs a number 1..%1").arg(kMaxJobs);
        f.jobs = *v;
    }
    f.localPortGiven = in.isSet(p.udpLocalPort);
    if (f.jobs > 1 && f.localPortGiven && o.settings.network.udpLocalPort != 0) {
        return "--udp-local-port with --jobs above 1 would bind one port for every child; leave it out or give 0";
    }
    if (in.isSet(p.logDir))
        f.logDir = in.value(p.logDir);
    if (in.isSet(p.report))
        f.reportFile = in.value(p.report);
    f.detectOnly = in.isSet(p.detectOnly);
    f.childArguments = p.ChildArguments(f.detectOnly);
    return {};
}

// Where `discover` asks, for how long, and what it does with the answers; an error text or empty.
QString ApplyDiscoverOptions(const Parser& p, CliOptions& o)
{
    const QCommandLineParser& in = p.parser;
    DiscoverOptions& d = o.discover;
    o.port = kDefaultClientPort;
    if (in.isSet(p.port)) {
        const auto port = DecimalInRange(in.value(p.port), 1, kMaxPort);
        if (!port)
            return "--port needs a port number 1..65535";
        o.port = *port;
    }
    if (in.isSet(p.broadcast)) {
        const std::optional<quint32> address = ParseIPv4(in.value(p.broadcast));
        if (!address || *address == 0)
            return "--broadcast needs an IPv4 address in dotted decimal form";
        if (!IsQueryableAddress(*address))
            return "--broadcast cannot be 0.0.0.0, a multicast address or 255.255.255.255";
        d.scopes = {BroadcastScope(*address)};
    }
    if (in.isSet(p.range)) {
        const RangeParse range = ParseAddressRange(in.value(p.range));
        if (range.error == RangeError::NotQueryable)
            return "--range cannot include 0.0.0.0, a multicast address or 255.255.255.255";
        if (range.error == RangeError::TooLarge)
            return QStringLiteral("--range is larger than a /%1 (1024 addresses)").arg(kWidestRangePrefix);
        if (range.error != RangeError::None)
            return "--range needs A.B.C.D-E or A.B.C.D/NN";
        d.scopes = {range.scope};
    }
    if (in.isSet(p.timeout)) {
        const auto v = DecimalInRange(in.value(p.timeout), 0, kMaxDiscoverTimeoutMs);
        if (!v)
            return QStringLiteral("--timeout needs milliseconds 0..%1").arg(kMaxDiscoverTimeoutMs);
        d.timeoutMs = *v;
    }
    if (in.isSet(p.targetsOut)) {
        d.targetsOut = in.value(p.targetsOut);
        if (d.targetsOut.isEmpty())
            return "--targets-out needs a file name";
    }
    d.probe = in.isSet(p.probe);
    return {};
}

QString ApplyTarget(const Parser& p, CliOptions& o)
{
    const QCommandLineParser& in = p.parser;
    if (!in.isSet(p.host) || !in.isSet(p.port))
        return "--host and --port are required";
    const std::optional<quint32> address = ParseIPv4(in.value(p.host), LeadingZeros::Allowed);
    if (!address) {
        return "--host needs an IPv4 address in dotted decimal form";
    }
    const auto port = DecimalInRange(in.value(p.port), 1, kMaxPort);
    if (!port)
        return "--port needs a port number 1..65535";
    o.host = IPv4Text(*address);
    o.port = *port;
    return {};
}

}  // namespace

QString CommandName(Command command)
{
    switch (command) {
        case Command::Update:
            return QStringLiteral("update");
        case Command::Detect:
            return QStringLiteral("detect");
        case Command::Image:
            return QStringLiteral("image");
        case Command::Fleet:
            return QStringLiteral("fleet");
        case Command::SettingsRestore:
            return QStringLiteral("settings-restore");
        case Command::Discover:
            return QStringLiteral("discover");
        case Command::ReadFlash:
            return QStringLiteral("read-flash");
        default:
            return {};
    }
}

ParseOutcome ParseArguments(const QStringList& arguments)
{
    Parser p;
    ParseOutcome out;
    if (!p.parser.parse(QStringList{QStringLiteral("kx4update-cli")} + arguments)) {
        out.error = p.parser.errorText();
        return out;
    }
    out.error = RepeatedOption(p.parser);
    if (!out.error.isEmpty()) {
        return out;
    }
    CliOptions& o = out.options;
    if (p.parser.isSet(p.help)) {
        o.command = Command::Help;
        const QStringList words = p.parser.positionalArguments();
        for (const Command command : kCommands) {
            if (!words.isEmpty() && words.first() == CommandName(command)) {
                o.helpFor = command;
            }
        }
        out.ok = true;
        return out;
    }
    if (p.parser.isSet(p.version)) {
        o.command = Command::Version;
        out.ok = true;
        return out;
    }
    const QStringList positional = p.parser.positionalArguments();
    if (positional.isEmpty()) {
        out.error = "a command is required: update, detect, discover, fleet, image, settings-restore or read-flash";
        return out;
    }
    const QString& command = positional.first();
    QString error;
    if (command == "update" || command == "detect") {
        o.command = command == "update" ? Command::Update : Command::Detect;
        if (positional.size() != 1)
            error = "unexpected argument " + positional.at(1);
        if (p.parser.isSet(p.image))
            o.imageFile = p.parser.value(p.image);
    } else if (command == "fleet") {
        o.command = Command::Fleet;
        if (positional.size() != 1)
            error = "unexpected argument " + positional.at(1);
        if (p.parser.isSet(p.image))
            o.imageFile = p.parser.value(p.image);
    } else if (command == "settings-restore") {
        o.command = Command::SettingsRestore;
        if (positional.size() != 1)
            error = "unexpected argument " + positional.at(1);
        if (error.isEmpty() && !p.parser.isSet(p.from))
            error = "settings-restore needs --from FILE";
        o.backupFile = p.parser.value(p.from);
    } else if (command == "discover") {
        o.command = Command::Discover;
        if (positional.size() != 1)
            error = "unexpected argument " + positional.at(1);
    } else if (command == "read-flash") {
        o.command = Command::ReadFlash;
        if (positional.size() != 1)
            error = "unexpected argument " + positional.at(1);
        else if (!p.parser.isSet(p.out))
            error = "read-flash needs --out FILE";
        else if (FirmwareFileKindOf(p.parser.value(p.out)) == FirmwareFileKind::Unknown)
            error = "--out needs a file name ending in .mot or .hex";
        o.outFile = p.parser.value(p.out);
    } else if (command == "image") {
        o.command = Command::Image;
        if (positional.size() != 2)
            error = "image needs exactly one FILE";
        else
            o.imageFile = positional.at(1);
    } else {
        error = "unknown command " + command;
    }
    // The command's name and arguments first, then what its options say.
    if (error.isEmpty())
        error = OptionOutsideItsCommands(p, o.command);
    if (error.isEmpty())
        error = ApplySettingOptions(p, o);
    if (error.isEmpty() && (o.command == Command::Update || o.command == Command::Detect ||
                            o.command == Command::SettingsRestore || o.command == Command::ReadFlash))
        error = ApplyTarget(p, o);
    if (error.isEmpty())
        error = ApplyFleetAndEventOptions(p, o);
    if (error.isEmpty() && p.parser.isSet(p.log)) {
        o.logFile = p.parser.value(p.log);
        if (o.logFile.isEmpty())
            error = "--log needs a file name";
    }
    if (error.isEmpty() && o.command == Command::Discover)
        error = ApplyDiscoverOptions(p, o);
    out.error = error;
    out.ok = error.isEmpty();
    return out;
}

QString UsageText()
{
    return QStringLiteral(
        "usage:\n"
        "  kx4update-cli update --host ADDR --port PORT [options]   detection, then the update\n"
        "  kx4update-cli detect --host ADDR --port PORT [options]   detection and identification only\n"
        "  kx4update-cli image FILE [options]\n"
        "                                                            load FILE (.HEX/.MOT), print its data\n"
        "                                                            bytes and checksum\n"
        "  kx4update-cli settings-restore --host ADDR --port PORT --from FILE [--any-device]\n"
        "                                                            write a settings backup back into the R/W\n"
        "                                                            (one of another device server: --any-device)\n"
        "  kx4update-cli read-flash --host ADDR --port PORT --out FILE [options]\n"
        "                                                            read the R/W's firmware into FILE (.mot: "
        "S-records,\n"
        "                                                            .hex: Intel HEX), then restart the R/W\n"
        "  kx4update-cli fleet --targets FILE [--jobs N] [--log-dir DIR] [--report FILE] [options]\n"
        "                      update every R/W listed in FILE (one 'ADDR[:PORT] [NAME]' a line),\n"
        "                      each by a child process, at most N at once (default 4)\n"
        "  kx4update-cli fleet --detect-only --targets FILE [--skip-if-version TEXT] [--report FILE] [options]\n"
        "                      inventory: detect every R/W listed, nothing written; found / not found /\n"
        "                      not supported, ROM version, model, speed (and whether the update would write it)\n"
        "  kx4update-cli discover [--broadcast ADDR | --range A.B.C.D-E | --range A.B.C.D/NN] [options]\n"
        "                      list the device servers that answer the device-information query (default:\n"
        "                      every IPv4 adapter's broadcast address; a range is at most a /22), one line\n"
        "                      each: address, device ID, firmware version, MAC; nothing is written\n"
        "discover options:\n"
        "  --timeout MS        how long answers are collected after the last query (default 2000)\n"
        "  --probe             also read each device server's serial speed (setup record) and detect its\n"
        "                      R/W on --port: ROM version and model; the speed is left as it was found\n"
        "  --port PORT         the device servers' TCP port for --probe and --targets-out (default 10777)\n"
        "  --targets-out FILE  write a targets file for fleet (ADDR:PORT NAME, the name from the MAC)\n"
        "options (the commands that take each; any other command refuses it):\n"
        "  --image FILE        update, fleet: write FILE (.HEX/.MOT) instead of the built-in firmware;\n"
        "                      a .HEX is laid over the built-in firmware (the bytes it does not write stay)\n"
        "  --rewrite           update, fleet: re-write mode: no search, straight to the boot program,\n"
        "                      five-speed reconnect after the update\n"
        "  --no-restore        update, fleet: do not carry the EEPROM settings across (fInit 0)\n"
        "  --scan-mode         update, fleet: EEPROM re-initialisation in its ScanMode variant\n"
        "  --skip-if-version TEXT   update, fleet: write nothing when the R/W already runs ROM version TEXT\n"
        "                      (not with --rewrite)\n"
        "  --keep-old-firmware update, fleet: before the erase, read the R/W's firmware into a file beside\n"
        "                      the settings backups; nothing is erased when it cannot be kept\n"
        "  --out FILE          read-flash: the firmware file to write (.mot or .hex; replaced when it exists)\n"
        "  --cpu RX231|RX630|RX63T   --rom-size 256K   update, fleet, read-flash, image\n"
        "  --res-wait MS (default 1000)   --freq MHZ (default 13.56)   --speed BPS (default 115200)\n"
        "                      update, fleet, read-flash\n"
        "  --id-code CODE16  --id-code-fallback CODE16   update, fleet, read-flash\n"
        "  --entry-code DIGITS   update, fleet, read-flash, image\n"
        "  --allow-foreign-image   update, fleet, image: take an image without this R/W's program-mode\n"
        "                      entry code (maintenance, other firmware; the R/W may not be updatable again)\n"
        "  --debug --tx --rx   update, detect, discover, fleet, settings-restore, read-flash (--debug also\n"
        "                      image): protocol detail, transmit and receive dumps\n"
        "  --udp-port N        device-server configuration port (default 30718)\n"
        "  --udp-local-port N  local port of the configuration endpoint (default: --udp-port; 0: a free one)\n"
        "                      both: update, detect, discover, fleet, settings-restore, read-flash\n"
        "  --json              update, detect, discover, read-flash: one JSON event per line on stdout\n"
        "                      instead of the log lines (discover: one per device server, then the result)\n"
        "  --from FILE         settings-restore: the settings backup\n"
        "  --log FILE          update, detect, settings-restore, read-flash: also write the log into FILE,\n"
        "                      each line time-stamped, after a head naming the tool, the target and the image\n"
        "  -h, --help          this text; COMMAND --help: that command's synopsis and options\n"
        "  --version           the product version\n"
        "Numbers are plain decimal digits; every option at most once.\n"
        "exit codes: 0 OK, 1 update NG (read-flash: NG), 2 R/W not found or not supported,\n"
        "            3 image refused or failed,\n"
        "            4 update not started: no writable folder for the settings backup (read-flash: for FILE),\n"
        "            64 usage error (also an output file or folder that cannot be written),\n"
        "            75 device server in use by another client (nothing sent), 130 interrupted\n"
        "            fleet: 0 when every target ended OK or skipped (--detect-only: was found) and\n"
        "                   nothing interrupted the run, 1 otherwise, 64 usage error\n"
        "            discover: 0 at least one device server answered, 2 none, 1 the search could not\n"
        "                   run or the targets file could not be written, 130 interrupted\n"
        "After NG the log says what to do, with the kx4update-cli command for that R/W.\n"
        "Before the update re-initialises the R/W's EEPROM its settings are kept in a backup file\n"
        "(settings-backups in the user's application-data folder); settings-restore puts one back.\n"
        "With --keep-old-firmware the R/W's firmware is kept there too; update --image FILE writes it back.\n");
}

QString CommandUsageText(Command command)
{
    // The synopsis of each command and what it does, as the whole usage words it.
    QString synopsis;
    switch (command) {
        case Command::Update:
            synopsis =
                "kx4update-cli update --host ADDR --port PORT [options]\n"
                "  detection, then the update";
            break;
        case Command::Detect:
            synopsis =
                "kx4update-cli detect --host ADDR --port PORT [options]\n"
                "  detection and identification only";
            break;
        case Command::Image:
            synopsis =
                "kx4update-cli image FILE [options]\n"
                "  load FILE (.HEX/.MOT), print its data bytes and checksum";
            break;
        case Command::Fleet:
            synopsis =
                "kx4update-cli fleet --targets FILE [--jobs N] [--log-dir DIR] [--report FILE] [options]\n"
                "  update every R/W listed in FILE, each by a child process, at most N at once\n"
                "usage: kx4update-cli fleet --detect-only --targets FILE [--skip-if-version TEXT] "
                "[--report FILE] [options]\n"
                "  inventory: detect every R/W listed, nothing written";
            break;
        case Command::SettingsRestore:
            synopsis =
                "kx4update-cli settings-restore --host ADDR --port PORT --from FILE [--any-device] [options]\n"
                "  write a settings backup back into the R/W";
            break;
        case Command::Discover:
            synopsis =
                "kx4update-cli discover [--broadcast ADDR | --range A.B.C.D-E | --range A.B.C.D/NN] "
                "[options]\n"
                "  list the device servers that answer the device-information query; nothing is written";
            break;
        case Command::ReadFlash:
            synopsis =
                "kx4update-cli read-flash --host ADDR --port PORT --out FILE [options]\n"
                "  read the R/W's firmware into FILE, then restart the R/W";
            break;
        default:
            return UsageText();
    }
    const Parser p;
    const unsigned bit = CommandBitOf(command);
    QString text = QStringLiteral("usage: ") + synopsis + QStringLiteral("\noptions:\n");
    constexpr int kNameColumn = 26;
    for (const auto& [option, commands] : p.uses) {
        if ((commands & bit) == 0) {
            continue;
        }
        QString name = QStringLiteral("  --") + option->names().first();
        if (!option->valueName().isEmpty()) {
            name += QLatin1Char(' ') + option->valueName();
        }
        const QCommandLineOption* const listed = option;
        const auto described = std::find_if(p.descriptions.begin(), p.descriptions.end(),
                                            [listed](const Parser::OptionHelp& h) { return h.option == listed; });
        const QStringList lines = QString::fromUtf8(described->text).split(QLatin1Char('\n'));
        text += name.size() < kNameColumn ? name.leftJustified(kNameColumn)
                                          : name + QLatin1Char('\n') + QString(kNameColumn, QLatin1Char(' '));
        text += lines.join(QLatin1Char('\n') + QString(kNameColumn, QLatin1Char(' '))) + QLatin1Char('\n');
    }
    text += QStringLiteral("  -h, --help").leftJustified(kNameColumn) + QStringLiteral("this text\n");
    return text;
}

QString UsageErrorLine(const QString& error)
{
    return QStringLiteral("kx4update-cli: %1 (see --help)\n").arg(error);
}

}  // namespace kx4::cli
