#include "CliOptions.h"

#include "FirmwareImage.h"
#include "McuProfile.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kx4::cli {
namespace {

constexpr int kIdCodeLength = 16;
constexpr int kEntryCodeLength = 9;
constexpr int kRomVersionLength = 9;
constexpr int kMaxJobs = 256;

std::optional<int> IntInRange(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

bool IsDecimalDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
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

    Parser()
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({host,  port,  image,  from,           rewrite,   noRestore, scanMode,
                           debug, tx,    rx,     udpPort,        cpu,       romSize,   resWait,
                           freq,  speed, idCode, idCodeFallback, entryCode, help,      version});
        parser.addOptions({udpLocalPort, json, skipIfVersion, targets, jobs, logDir, report});
        parser.addOptions({allowForeignImage, anyDevice});
    }

    // The options a fleet hands on to each child's `update`, as they were given.
    QStringList UpdateArguments() const
    {
        QStringList arguments;
        for (const QCommandLineOption* option :
             {&image, &rewrite, &noRestore, &scanMode, &debug, &tx, &rx, &udpPort, &cpu, &romSize, &resWait, &freq,
              &speed, &idCode, &idCodeFallback, &entryCode, &skipIfVersion, &allowForeignImage}) {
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
    o.rewrite = in.isSet(p.rewrite);
    if (in.isSet(p.udpPort)) {
        const auto v = IntInRange(in.value(p.udpPort), 1, 65535);
        if (!v)
            return "--udp-port needs a port number 1..65535";
        s.network.udpPort = static_cast<std::uint16_t>(*v);
    }
    if (in.isSet(p.cpu)) {
        const int type = McuTypeFromName(in.value(p.cpu).toStdString());
        if (type == 0)
            return "--cpu needs RX231, RX630 or RX63T";
        s.mcu.fCPUType = type;
    }
    if (in.isSet(p.romSize)) {
        const int index = RomSizeIndexFromName(in.value(p.romSize).toUpper().toStdString());
        if (index < 0)
            return "--rom-size needs one of 4K 8K 12K 16K 24K 32K 48K 64K 96K 128K 192K 256K 320K 384K 512K 768K 1M "
                   "1.5M 2M";
        s.mcu.fROMSize = index;
    }
    if (in.isSet(p.resWait)) {
        const auto v = IntInRange(in.value(p.resWait), 0, 60000);
        if (!v)
            return "--res-wait needs milliseconds 0..60000";
        s.window.ResWaitTime = *v;
    }
    if (in.isSet(p.freq)) {
        bool ok = false;
        const float mhz = in.value(p.freq).toFloat(&ok);
        if (!ok || !std::isfinite(mhz) || mhz <= 0.0F || mhz >= 655.36F)
            return "--freq needs MHz above 0 and below 655.36";
        s.mcu.freq = mhz;
    }
    if (in.isSet(p.speed)) {
        const auto v = IntInRange(in.value(p.speed), 100, 6553599);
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
    const bool session = o.command == Command::Update || o.command == Command::Detect;
    if (in.isSet(p.udpLocalPort)) {
        const auto v = IntInRange(in.value(p.udpLocalPort), 0, 65535);
        if (!v)
            return "--udp-local-port needs a port number 0..65535 (0: a free port)";
        o.settings.network.udpLocalPort = static_cast<std::uint16_t>(*v);
    }
    if (in.isSet(p.json)) {
        if (!session)
            return "--json is for update and detect";
        o.json = true;
    }
    if (in.isSet(p.skipIfVersion)) {
        const QString text = in.value(p.skipIfVersion);
        if (o.command != Command::Update && !fleet)
            return "--skip-if-version is for update and fleet";
        if (text.isEmpty() || text.size() > kRomVersionLength || !IsPrintableAscii(text)) {
            return "--skip-if-version needs a ROM version of 1 to 9 printable ASCII characters";
        }
        o.skipIfVersion = text;
    }
    if (in.isSet(p.allowForeignImage)) {
        if (o.command != Command::Update && o.command != Command::Image && !fleet)
            return "--allow-foreign-image is for update, image and fleet";
        o.settings.image.allowForeignImage = true;
    }
    if (in.isSet(p.anyDevice)) {
        if (o.command != Command::SettingsRestore)
            return "--any-device is for settings-restore";
        o.anyDevice = true;
    }
    for (const QCommandLineOption* option : {&p.targets, &p.jobs, &p.logDir, &p.report}) {
        if (in.isSet(*option) && !fleet)
            return QStringLiteral("--%1 is for fleet").arg(option->names().first());
    }
    if (!fleet) {
        return {};
    }
    if (in.isSet(p.host) || in.isSet(p.port))
        return "fleet takes its targets from --targets, not --host/--port";
    if (!in.isSet(p.targets))
        return "fleet needs --targets FILE";
    FleetOptions& f = o.fleet;
    f.targetsFile = in.value(p.targets);
    if (in.isSet(p.jobs)) {
        const auto v = IntInRange(in.value(p.jobs), 1, kMaxJobs);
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
    f.childArguments = p.UpdateArguments();
    return {};
}

QString ApplyTarget(const Parser& p, CliOptions& o)
{
    const QCommandLineParser& in = p.parser;
    if (!in.isSet(p.host) || !in.isSet(p.port))
        return "--host and --port are required";
    const QString address = DottedDecimalIPv4(in.value(p.host));
    if (address.isEmpty()) {
        return "--host needs an IPv4 address in dotted decimal form";
    }
    const auto port = IntInRange(in.value(p.port), 1, 65535);
    if (!port)
        return "--port needs a port number 1..65535";
    o.host = address;
    o.port = *port;
    return {};
}

}  // namespace

ParseOutcome ParseArguments(const QStringList& arguments)
{
    Parser p;
    ParseOutcome out;
    if (!p.parser.parse(QStringList{QStringLiteral("kx4update-cli")} + arguments)) {
        out.error = p.parser.errorText();
        return out;
    }
    CliOptions& o = out.options;
    if (p.parser.isSet(p.help)) {
        o.command = Command::Help;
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
        out.error = "a command is required: update, detect, fleet, image or settings-restore";
        return out;
    }
    const QString& command = positional.first();
    QString error = ApplySettingOptions(p, o);
    if (command == "update" || command == "detect") {
        o.command = command == "update" ? Command::Update : Command::Detect;
        if (positional.size() != 1)
            error = "unexpected argument " + positional.at(1);
        if (error.isEmpty())
            error = ApplyTarget(p, o);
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
        if (error.isEmpty())
            error = ApplyTarget(p, o);
        if (error.isEmpty() && !p.parser.isSet(p.from))
            error = "settings-restore needs --from FILE";
        o.backupFile = p.parser.value(p.from);
    } else if (command == "image") {
        o.command = Command::Image;
        if (positional.size() != 2)
            error = "image needs exactly one FILE";
        else
            o.imageFile = positional.at(1);
    } else {
        error = "unknown command " + command;
    }
    if (error.isEmpty() && p.parser.isSet(p.from) && o.command != Command::SettingsRestore)
        error = "--from is for settings-restore";
    if (error.isEmpty())
        error = ApplyFleetAndEventOptions(p, o);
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
        "  kx4update-cli image FILE                                  load FILE (.HEX/.MOT), print its data\n"
        "                                                            bytes and checksum\n"
        "  kx4update-cli settings-restore --host ADDR --port PORT --from FILE [--any-device]\n"
        "                                                            write a settings backup back into the R/W\n"
        "                                                            (one of another device server: --any-device)\n"
        "  kx4update-cli fleet --targets FILE [--jobs N] [--log-dir DIR] [--report FILE] [options]\n"
        "                      update every R/W listed in FILE (one 'ADDR[:PORT] [NAME]' a line),\n"
        "                      each by a child process, at most N at once (default 4)\n"
        "options:\n"
        "  --image FILE        write FILE (.HEX/.MOT) instead of the embedded firmware\n"
        "  --allow-foreign-image   update, image, fleet: take an image without this R/W's program-mode\n"
        "                      entry code (maintenance, other firmware; the R/W may not be updatable again)\n"
        "  --rewrite           re-write mode: no search, five-speed reconnect after the update\n"
        "  --no-restore        do not carry the EEPROM settings across (fInit 0)\n"
        "  --scan-mode         EEPROM re-initialisation in its ScanMode variant\n"
        "  --debug --tx --rx   show protocol detail, transmit and receive dumps\n"
        "  --udp-port N        device-server configuration port (default 30718)\n"
        "  --udp-local-port N  local port of the configuration endpoint (default: --udp-port; 0: a free one)\n"
        "  --json              update, detect: one JSON event per line on stdout instead of the log lines\n"
        "  --skip-if-version TEXT   update, fleet: write nothing when the R/W already runs ROM version TEXT\n"
        "  --cpu RX231|RX630|RX63T   --rom-size 256K   --res-wait MS (default 1000)\n"
        "  --freq MHZ (default 13.56)   --speed BPS (default 115200)\n"
        "  --id-code CODE16  --id-code-fallback CODE16  --entry-code DIGITS\n"
        "  -h, --help          this text\n"
        "  --version           the product version\n"
        "exit codes: 0 OK, 1 update NG, 2 R/W not found or not supported, 3 image refused or failed,\n"
        "            4 update not started: no writable folder for the settings backup,\n"
        "            64 usage error, 130 interrupted\n"
        "            fleet: 0 when every target ended OK or skipped, 1 otherwise, 64 usage error\n"
        "Before the update re-initialises the R/W's EEPROM its settings are kept in a backup file\n"
        "(settings-backups in the user's application-data folder); settings-restore puts one back.\n");
}

QString UsageErrorLine(const QString& error)
{
    return QStringLiteral("kx4update-cli: %1 (see --help)\n").arg(error);
}

QString DottedDecimalIPv4(const QString& text)
{
    const QStringList octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4) {
        return {};
    }
    QStringList normalised;
    for (const QString& octet : octets) {
        if (octet.size() > 3 || !IsDecimalDigits(octet) || octet.toInt() > 255) {
            return {};
        }
        normalised.append(QString::number(octet.toInt()));
    }
    return normalised.join(QLatin1Char('.'));
}

}  // namespace kx4::cli
