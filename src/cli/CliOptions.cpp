/*
 * Turns the command line into CliOptions, driven by one table, kOptions, in which each OptionSpec
 * says which commands take the option, what it requires, how its value is checked and stored, at
 * which stage, whether a fleet hands it to its children and which options it clashes with.
 * ParseArguments reads the arguments through Given, a QCommandLineParser that knows every table
 * option. It refuses repeats, answers --help and --version, reads the command word, and then runs
 * the refusals and the stages in a fixed order; the first problem found is the one reported. The
 * same table builds each command's help text and the flag list CommandOptions returns.
 */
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

namespace kx4::cli {
namespace {

// These limits check the lengths of the --id-code, --entry-code and --skip-if-version values;
// kMaxJobs is the upper bound of --jobs.
constexpr int kIdCodeLength = 16;
constexpr int kEntryCodeLength = 9;
constexpr int kRomVersionLength = 9;
constexpr int kMaxJobs = 256;
// The longest time `discover` waits for answers.
constexpr int kMaxDiscoverTimeoutMs = 600000;

// True only for one or more of the ASCII characters 0-9. An empty string, a sign or any other
// Unicode digit fails, so "012345678" passes and "+12345678" does not.
bool IsDecimalDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Copies exactly size() bytes of the view as Latin-1, so the view need not end in a NUL.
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
    // The last name is joined with "or" and the rest with commas; with a single profile only its
    // name is returned.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// "4K 8K ... 2M": every ROM size of the settings, in their order.
QString RomSizeNames()
{
    QStringList names;
    // Walks the indexes 0 to kRomSizeIndexCount minus one, so the names come in index order, which
    // is the order the --rom-size refusal lists them.
    for (int index = 0; index < kRomSizeIndexCount; ++index) {
        names.append(Latin1(RomSizeName(index)));
    }
    return names.join(QLatin1Char(' '));
}

// Accepts only the characters 0x21 to 0x7E, so a space, a control character or anything non-ASCII
// fails. An empty string passes, which is why callers check the length themselves.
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
    // One bit per command, so an option's `commands` is an OR of bits and asking whether a command
    // takes it is a single AND.
    kUpdate = 1U << 0,
    kDetect = 1U << 1,
    kImage = 1U << 2,
    kFleet = 1U << 3,
    kRestore = 1U << 4,
    kDiscover = 1U << 5,
    kReadFlash = 1U << 6,
    // Not a command of its own: `fleet --detect-only` takes only the fleet options with
    // this bit. An inventory writes nothing, so what changes an update's writing is refused.
    kInventory = 1U << 7,
};
// Every command except image, which only reads a file, and the inventory bit, which is not a
// command.
constexpr unsigned kTalksToReader = kUpdate | kDetect | kFleet | kRestore | kDiscover | kReadFlash;
// What the boot-mode opening needs: the R/W's own firmware takes it into program mode.
constexpr unsigned kOpensBootMode = kUpdate | kFleet | kReadFlash;
// Every command that talks to one R/W named by --host and --port.
constexpr unsigned kOneReader = kUpdate | kDetect | kRestore | kReadFlash;

// The order CommandList names commands in and the order the command word and `COMMAND --help` are
// matched against. Help and Version are absent, so they cannot be typed as command words.
constexpr std::array<Command, 7> kCommands{Command::Update,   Command::Detect,          Command::Image,
                                           Command::Fleet,    Command::SettingsRestore, Command::Discover,
                                           Command::ReadFlash};

unsigned CommandBitOf(Command command)
{
    // Help, Version and any other value map to 0, a bit no option's `commands` contains.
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

// "update and fleet", "update, detect, fleet and settings-restore".
QString CommandList(unsigned commands)
{
    QStringList names;
    for (const Command command : kCommands) {
        if ((commands & CommandBitOf(command)) != 0) {
            names << CommandName(command);
        }
    }
    // With fewer than two names, this returns the one name, or an empty string when no bit
    // matched. For example, kUpdate | kFleet gives "update and fleet", and three names give "a, b
    // and c".
    if (names.size() < 2) {
        return names.join(QString());
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// When an option's value is checked. The stages run in this order, and an option's
// place in the table orders it within its stage: of two problems, the first one found
// is the one named.
enum class Stage {
    Command,   // with the command's own arguments, before any option is refused
    Settings,  // what the settings of every command hold
    Target,    // the one R/W's device server (discover: checked with its own options)
    Shared,    // the local port, the events and the skip
    Fleet,     // many readers in one run
    Record,    // the run's log file
    Discover,  // where discover asks and what it does with the answers
};

// What a fleet hands on to each child: the update's options (an inventory's children
// run detect and get only those marked for it). Options added later follow the others,
// so that every child's command line keeps the order it always had.
// EveryChildAtTheEnd: after all the others, in an update and in an inventory alike.
enum class Child { No, Update, UpdateAndInventory, UpdateAtTheEnd, EveryChildAtTheEnd };

// Two options that cannot be given together; the text names them in table order.
enum class Clash { None, Scope, VersionRead };

// Sets what the option says in the run's options; returns the problem with its value
// ("needs ...", after the option's name) or empty. A switch gets an empty value.
using Apply = QString (*)(const QString& value, CliOptions& o);

// One option of the command line: everything the parser, the refusals, --help and a
// fleet's children know of it.
struct OptionSpec {
    const char* name;                 // the long name, without the dashes
    const char* valueName = nullptr;  // a switch takes no value
    unsigned commands;                // the commands that take it; any other refuses it
    const char* help;                 // what "COMMAND --help" says of it
    // ApplyStage calls this only for an option that is set and that the running command takes.
    Apply apply;
    Stage stage = Stage::Settings;
    // When one of these is absent, ApplyStage refuses the command before applying any value of
    // that stage.
    unsigned requiredBy = 0;  // the commands that cannot run without it
    Child child = Child::No;
    Clash clash = Clash::None;
    // A command that refuses it with its own explanation instead of the common one.
    unsigned refusedWithReason = 0;
    const char* reason = nullptr;
};

// The groups are checked in this order, Scope first. %1 and %2 are the first two set flags of the
// group in table order, so --rewrite with --skip-if-version reads "--skip-if-version cannot be
// used with --rewrite (...)".
constexpr std::array kClashTexts{
    std::pair{Clash::Scope, "%1 and %2 cannot be used together"},
    // Re-write mode reads no ROM version before writing, so there is nothing to compare.
    std::pair{Clash::VersionRead, "%2 cannot be used with %1 (no ROM version is read before the write)"},
};

// Needs exactly 16 characters from 0x21 to 0x7E and stores them as Latin-1 bytes, which for these
// characters are their ASCII codes. A refused value leaves `target` as it was.
QString IdCode(const QString& value, QByteArray& target)
{
    if (value.size() != kIdCodeLength || !IsPrintableAscii(value)) {
        return QStringLiteral("needs %1 printable ASCII characters").arg(kIdCodeLength);
    }
    target = value.toLatin1();
    return {};
}

// Shared by --port for the one-R/W commands and for discover. It writes o.port, which replaces the
// default that ParseArguments sets for discover before the stages run.
QString TcpPort(const QString& value, CliOptions& o)
{
    const auto port = DecimalInRange(value, 1, kMaxPort);
    if (!port) {
        return QStringLiteral("needs a port number 1..65535");
    }
    o.port = *port;
    return {};
}

// The value is stored even when empty, but an empty value also returns the problem, so the parse
// fails.
QString FileName(const QString& value, QString& target)
{
    target = value;
    return value.isEmpty() ? QStringLiteral("needs a file name") : QString();
}

// Every option, in the order "COMMAND --help" lists them.
const std::array kOptions{
    OptionSpec{
        .name = "host",
        .valueName = "ADDR",
        .commands = kOneReader,
        .help = "the device server's IPv4 address (dotted decimal)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Passes LeadingZeros::Allowed, unlike --broadcast, which uses ParseIPv4's default.
            // o.host gets the text IPv4Text makes from the parsed number, not the string as typed.
            const std::optional<quint32> address = ParseIPv4(value, LeadingZeros::Allowed);
            if (!address) {
                return QStringLiteral("needs an IPv4 address in dotted decimal form");
            }
            o.host = IPv4Text(*address);
            return {};
        },
        .stage = Stage::Target,
        .requiredBy = kOneReader,
        .refusedWithReason = kFleet,
        .reason = "fleet takes its targets from --targets, not --host/--port",
    },
    OptionSpec{
        .name = "port",
        .valueName = "PORT",
        .commands = kOneReader | kDiscover,
        .help = "the device server's TCP port 1..65535\n"
                "(discover: the port its probes and targets file name, default 10777)",
        .apply = TcpPort,
        .stage = Stage::Target,
        .requiredBy = kOneReader,
        .refusedWithReason = kFleet,
        .reason = "fleet takes its targets from --targets, not --host/--port",
    },
    OptionSpec{
        .name = "image",
        .valueName = "FILE",
        .commands = kUpdate | kFleet,
        .help = "write FILE (.HEX/.MOT) instead of the built-in firmware; a .HEX is laid over\n"
                "the built-in firmware (the bytes it does not write stay)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // The name is only stored: the file is not opened while parsing, and an empty value is
            // not refused here.
            o.imageFile = value;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "from",
        .valueName = "FILE",
        .commands = kRestore,
        .help = "the settings backup to write back",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // The name is only stored. Its absence is refused by requiredBy in the Command stage,
            // before any other option is checked.
            o.backupFile = value;
            return {};
        },
        .stage = Stage::Command,
        .requiredBy = kRestore,
    },
    OptionSpec{
        .name = "rewrite",
        .commands = kUpdate | kFleet,
        .help = "re-write mode: no search, straight to the boot program, five-speed reconnect\n"
                "after the update",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Clashes with --skip-if-version, because re-write mode reads no ROM version to
            // compare against.
            o.rewrite = true;
            return {};
        },
        .child = Child::Update,
        .clash = Clash::VersionRead,
    },
    OptionSpec{
        .name = "no-restore",
        .commands = kUpdate | kFleet,
        .help = "do not carry the EEPROM settings across (fInit 0)",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Touches only fInit. --scan-mode sets fInitScanMode, and nothing in the table keeps
            // the two apart, so both may be given.
            o.settings.run.fInit = 0;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "scan-mode",
        .commands = kUpdate | kFleet,
        .help = "EEPROM re-initialisation in its ScanMode variant",
        .apply = [](const QString&, CliOptions& o) -> QString {
            o.settings.run.fInitScanMode = 1;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "debug",
        .commands = kTalksToReader | kImage | kInventory,
        .help = "protocol detail in the log",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // The three logging switches can be given to every command that talks to a reader and
            // to an inventory, whose detect children receive them (Child::UpdateAndInventory).
            o.settings.run.fDispDebugInfo = 1;
            return {};
        },
        .child = Child::UpdateAndInventory,
    },
    OptionSpec{
        .name = "tx",
        .commands = kTalksToReader | kInventory,
        .help = "a dump of every byte sent",
        .apply = [](const QString&, CliOptions& o) -> QString {
            o.settings.run.fDispTxInfo = 1;
            return {};
        },
        .child = Child::UpdateAndInventory,
    },
    OptionSpec{
        .name = "rx",
        .commands = kTalksToReader | kInventory,
        .help = "a dump of every byte received",
        .apply = [](const QString&, CliOptions& o) -> QString {
            o.settings.run.fDispRecInfo = 1;
            return {};
        },
        .child = Child::UpdateAndInventory,
    },
    OptionSpec{
        .name = "udp-port",
        .valueName = "N",
        .commands = kTalksToReader | kInventory,
        .help = "the device server's configuration port (default 30718)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // The range 1..65535 fits the uint16_t field, so the cast keeps the value.
            const auto v = DecimalInRange(value, 1, kMaxPort);
            if (!v) {
                return QStringLiteral("needs a port number 1..65535");
            }
            o.settings.network.udpPort = static_cast<std::uint16_t>(*v);
            return {};
        },
        .child = Child::UpdateAndInventory,
    },
    OptionSpec{
        .name = "udp-local-port",
        .valueName = "N",
        .commands = kTalksToReader | kInventory,
        .help = "local port of the configuration endpoint (default: --udp-port; 0: a free one)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Unlike --udp-port, 0 is accepted here and asks for a free local port.
            const auto v = DecimalInRange(value, 0, kMaxPort);
            if (!v) {
                return QStringLiteral("needs a port number 0..65535 (0: a free port)");
            }
            o.settings.network.udpLocalPort = static_cast<std::uint16_t>(*v);
            // A fleet gives each child its own port unless this one was asked for.
            o.fleet.localPortGiven = o.command == Command::Fleet;
            return {};
        },
        .stage = Stage::Shared,
    },
    // The MCU and its ROM size set the flash window an image is loaded into.
    OptionSpec{
        .name = "cpu",
        .valueName = "TYPE",
        .commands = kOpensBootMode | kImage,
        .help = "the MCU: RX231 (default), RX630 or RX63T",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // The name is passed as typed, while --rom-size is upper-cased first. McuTypeFromName
            // gives 0 for a name it does not know, and the refusal then lists the profile names.
            const int type = McuTypeFromName(value.toStdString());
            if (type == 0) {
                return QStringLiteral("needs ") + McuNameChoices();
            }
            o.settings.mcu.fCPUType = type;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "rom-size",
        .valueName = "SIZE",
        .commands = kOpensBootMode | kImage,
        .help = "the flash window (default 256K)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Upper-cased first, so "256k" finds "256K"; a negative index means no ROM size has
            // that name.
            const int index = RomSizeIndexFromName(value.toUpper().toStdString());
            if (index < 0) {
                return QStringLiteral("needs one of ") + RomSizeNames();
            }
            o.settings.mcu.fROMSize = index;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "res-wait",
        .valueName = "MS",
        .commands = kOpensBootMode,
        .help = "pause after the restart and the program-mode entry (default 1000)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Zero is allowed and means no pause; the value is taken in whole milliseconds.
            const auto v = DecimalInRange(value, 0, 60000);
            if (!v) {
                return QStringLiteral("needs milliseconds 0..60000");
            }
            o.settings.run.ResWaitTime = *v;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "freq",
        .valueName = "MHZ",
        .commands = kOpensBootMode,
        .help = "the MCU's input clock (default 13.56)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            bool ok = false;
            // A value with white space around it is refused outright, since toFloat would
            // otherwise accept " 13.56". The bounds then reject NaN, infinity, zero, negative
            // values and anything from 655.36 up, so "13.56" is stored as 13.56F.
            const float mhz = value.trimmed() == value ? value.toFloat(&ok) : 0.0F;
            if (!ok || !std::isfinite(mhz) || mhz <= 0.0F || mhz >= 655.36F) {
                return QStringLiteral("needs MHz above 0 and below 655.36");
            }
            o.settings.mcu.freq = mhz;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "speed",
        .valueName = "BPS",
        .commands = kOpensBootMode,
        .help = "the new bit rate asked of the boot program (default 115200)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Only whole decimal numbers inside the range are accepted, so "115200" passes and
            // "115200.0" or "99" are refused.
            const auto v = DecimalInRange(value, 100, 6553599);
            if (!v) {
                return QStringLiteral("needs a bit rate 100..6553599");
            }
            o.settings.mcu.BPSspeed = *v;
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "id-code",
        .valueName = "CODE16",
        .commands = kOpensBootMode,
        .help = "the ID code sent when the boot program asks for one",
        .apply = [](const QString& value, CliOptions& o) { return IdCode(value, o.settings.keys.primaryIdCode); },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "id-code-fallback",
        .valueName = "CODE16",
        .commands = kOpensBootMode,
        .help = "a second ID code, tried when the first is refused",
        .apply = [](const QString& value, CliOptions& o) { return IdCode(value, o.settings.keys.fallbackIdCode); },
        .child = Child::Update,
    },
    // The program-mode entry code an image must carry (and the one the update sends).
    OptionSpec{
        .name = "entry-code",
        .valueName = "DIGITS",
        .commands = kOpensBootMode | kImage,
        .help = "the program-mode entry code (9 digits; the one an image must carry)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Exactly nine characters, each 0-9. The value is kept as text bytes, not as a number,
            // so leading zeros such as "000000123" stay.
            if (value.size() != kEntryCodeLength || !IsDecimalDigits(value)) {
                return QStringLiteral("needs %1 digits").arg(kEntryCodeLength);
            }
            o.settings.keys.entryCode = value.toLatin1();
            return {};
        },
        .child = Child::Update,
    },
    OptionSpec{
        .name = "allow-foreign-image",
        .commands = kUpdate | kFleet | kImage,
        .help = "take an image without this R/W's program-mode entry code (maintenance,\n"
                "other firmware; the R/W may not be updatable again)",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Marked Child::UpdateAtTheEnd, so a fleet appends it after the update options it
            // hands to each child.
            o.settings.image.allowForeignImage = true;
            return {};
        },
        .stage = Stage::Shared,
        .child = Child::UpdateAtTheEnd,
    },
    OptionSpec{
        .name = "any-device",
        .commands = kRestore,
        .help = "take a backup of another device server than --host/--port",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Only recorded here; the --host/--port comparison it relaxes is not part of parsing.
            o.anyDevice = true;
            return {};
        },
        .stage = Stage::Shared,
    },
    OptionSpec{
        .name = "json",
        .commands = kUpdate | kDetect | kDiscover | kReadFlash,
        .help = "one JSON event per line on stdout instead of the log lines",
        .apply = [](const QString&, CliOptions& o) -> QString {
            o.json = true;
            return {};
        },
        .stage = Stage::Shared,
    },
    OptionSpec{
        .name = "out",
        .valueName = "FILE",
        .commands = kReadFlash,
        .help = "the firmware file to write (.mot: S-records, .hex: Intel HEX; replaced when it exists)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // outFile is stored before the check, so a refused name still sits in o.outFile.
            // FirmwareFileKindOf judges the given name, and Unknown refuses it.
            o.outFile = value;
            if (FirmwareFileKindOf(value) == FirmwareFileKind::Unknown) {
                return QStringLiteral("needs a file name ending in .mot or .hex");
            }
            return {};
        },
        .stage = Stage::Command,
        .requiredBy = kReadFlash,
    },
    OptionSpec{
        .name = "keep-old-firmware",
        .commands = kUpdate | kFleet,
        .help = "before the erase, read the R/W's firmware into a file beside the settings\n"
                "backups; nothing is erased when it cannot be kept",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Marked Child::UpdateAtTheEnd, so a fleet child gets it after the update options and
            // before --lang.
            o.settings.run.fKeepOldFirmware = 1;
            return {};
        },
        .child = Child::UpdateAtTheEnd,
    },
    // The run's time-stamped record; a fleet gives one to each child.
    OptionSpec{
        .name = "log",
        .valueName = "FILE",
        .commands = kOneReader,
        .help = "also write the log into FILE, each line time-stamped, after a head naming the\n"
                "tool, the target and the image",
        .apply = [](const QString& value, CliOptions& o) { return FileName(value, o.logFile); },
        .stage = Stage::Record,
    },
    OptionSpec{
        .name = "skip-if-version",
        .valueName = "TEXT",
        .commands = kUpdate | kFleet | kInventory,
        .help = "write nothing when the R/W already runs ROM version TEXT (not with --rewrite)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Needs 1 to 9 characters from 0x21 to 0x7E. Inventory takes it, but as Child::Update
            // it is handed on only to update children, not to an inventory's detect children.
            if (value.isEmpty() || value.size() > kRomVersionLength || !IsPrintableAscii(value)) {
                return QStringLiteral("needs a ROM version of 1 to 9 printable ASCII characters");
            }
            o.skipIfVersion = value;
            return {};
        },
        .stage = Stage::Shared,
        .child = Child::Update,
        .clash = Clash::VersionRead,
    },
    // Many readers in one run.
    OptionSpec{
        .name = "targets",
        .valueName = "FILE",
        .commands = kFleet | kInventory,
        .help = "the targets file: one 'ADDR[:PORT] [NAME]' a line",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Only stored; the file is read outside this parser. The fleet stage refuses a fleet
            // run without it.
            o.fleet.targetsFile = value;
            return {};
        },
        .stage = Stage::Fleet,
        .requiredBy = kFleet,
    },
    OptionSpec{
        .name = "jobs",
        .valueName = "N",
        .commands = kFleet | kInventory | kDiscover,
        .help = "at most N R/Ws at once, 1..256 (default 4)\n"
                "(discover: the device servers probed at once)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // One value sets both the fleet's and discover's job counts, whichever command runs;
            // the other count is simply unused.
            const auto v = DecimalInRange(value, 1, kMaxJobs);
            if (!v) {
                return QStringLiteral("needs a number 1..%1").arg(kMaxJobs);
            }
            o.fleet.jobs = *v;
            o.discover.jobs = *v;
            return {};
        },
        .stage = Stage::Fleet,
    },
    OptionSpec{
        .name = "log-dir",
        .valueName = "DIR",
        .commands = kFleet | kInventory,
        .help = "where each target's log goes (default kx4update-logs/<date-time>/)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Only stored; the date-time default named in the help is not applied here.
            o.fleet.logDir = value;
            return {};
        },
        .stage = Stage::Fleet,
    },
    OptionSpec{
        .name = "report",
        .valueName = "FILE",
        .commands = kFleet | kInventory,
        .help = "also write the summary as JSON to FILE",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Only stored, for the fleet summary.
            o.fleet.reportFile = value;
            return {};
        },
        .stage = Stage::Fleet,
    },
    // What a person reads; JSON, exit codes and files stay the same in either language.
    OptionSpec{
        .name = "lang",
        .valueName = "LANG",
        .commands = kUpdate | kDetect | kImage | kFleet | kRestore | kDiscover | kReadFlash | kInventory,
        .help = "the language of the messages: ja (default) or en; wins over KX4_LANG",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // LanguageNamed gives nothing for a name it does not know, and the refusal names ja
            // and en.
            const std::optional<Language> language = LanguageNamed(value);
            if (!language) {
                return QStringLiteral("needs ja or en");
            }
            // This is in the Command stage and handed on at the very end, so every fleet child,
            // update or detect, gets the same language as the parent.
            o.language = *language;
            return {};
        },
        .stage = Stage::Command,
        .child = Child::EveryChildAtTheEnd,
    },
    // Knowing a site: discovery.
    OptionSpec{
        .name = "broadcast",
        .valueName = "ADDR",
        .commands = kDiscover,
        .help = "ask this broadcast address instead of every adapter's",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Zero gets the form message before IsQueryableAddress is asked. A valid address
            // replaces o.discover.scopes with this one scope, and clashes with --range.
            const std::optional<quint32> address = ParseIPv4(value);
            if (!address || *address == 0) {
                return QStringLiteral("needs an IPv4 address in dotted decimal form");
            }
            if (!IsQueryableAddress(*address)) {
                return QStringLiteral("cannot be 0.0.0.0, a multicast address or 255.255.255.255");
            }
            o.discover.scopes = {BroadcastScope(*address)};
            return {};
        },
        .stage = Stage::Discover,
        .clash = Clash::Scope,
    },
    OptionSpec{
        .name = "range",
        .valueName = "RANGE",
        .commands = kDiscover,
        .help = "ask every address of A.B.C.D-E or A.B.C.D/NN (at most a /22)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // The specific errors NotQueryable and TooLarge get their own text; any other error
            // gets the form message. A valid range replaces the scopes with this one.
            const RangeParse range = ParseAddressRange(value);
            if (range.error == RangeError::NotQueryable) {
                return QStringLiteral("cannot include 0.0.0.0, a multicast address or 255.255.255.255");
            }
            if (range.error == RangeError::TooLarge) {
                return QStringLiteral("is larger than a /%1 (1024 addresses)").arg(kWidestRangePrefix);
            }
            if (range.error != RangeError::None) {
                return QStringLiteral("needs A.B.C.D-E or A.B.C.D/NN");
            }
            o.discover.scopes = {range.scope};
            return {};
        },
        .stage = Stage::Discover,
        .clash = Clash::Scope,
    },
    OptionSpec{
        .name = "timeout",
        .valueName = "MS",
        .commands = kDiscover,
        .help = "how long answers are collected after the last query (default 2000)",
        .apply = [](const QString& value, CliOptions& o) -> QString {
            // Zero is accepted, meaning answers are not collected after the last query; the upper
            // bound is kMaxDiscoverTimeoutMs.
            const auto v = DecimalInRange(value, 0, kMaxDiscoverTimeoutMs);
            if (!v) {
                return QStringLiteral("needs milliseconds 0..%1").arg(kMaxDiscoverTimeoutMs);
            }
            o.discover.timeoutMs = *v;
            return {};
        },
        .stage = Stage::Discover,
    },
    OptionSpec{
        .name = "targets-out",
        .valueName = "FILE",
        .commands = kDiscover,
        .help = "write a targets file for fleet (ADDR:PORT NAME, the name from the MAC)",
        .apply = [](const QString& value, CliOptions& o) { return FileName(value, o.discover.targetsOut); },
        .stage = Stage::Discover,
    },
    OptionSpec{
        .name = "probe",
        .commands = kDiscover,
        .help = "also read each device server's serial speed and detect its R/W on --port",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Only a switch here; whether --port is needed with it is not checked by the parser.
            o.discover.probe = true;
            return {};
        },
        .stage = Stage::Discover,
    },
    OptionSpec{
        .name = "detect-only",
        .commands = kFleet | kInventory,
        .help = "an inventory: detect every R/W listed, nothing written",
        .apply = [](const QString&, CliOptions& o) -> QString {
            // Sets o.fleet.detectOnly, which OptionOutsideItsCommands then uses to refuse what an
            // inventory does not take.
            o.fleet.detectOnly = true;
            return {};
        },
        // Known before the refusals: an inventory refuses what would change a write.
        .stage = Stage::Command,
    },
};

// For example, the option named "udp-port" gives "--udp-port", the form every message and every
// child argument uses.
QString Flag(const OptionSpec& option)
{
    return QStringLiteral("--") + QLatin1String(option.name);
}

// An option with a valueName takes a value; the others are switches, and their apply gets an empty
// string.
bool TakesValue(const OptionSpec& option)
{
    return option.valueName != nullptr;
}

// The command line as given, read against the table.
class Given {
public:
    // Registers every table option under its long name, with a value when valueName is set, plus
    // -h/--help and --version. ParseAsLongOptions makes "-host" read like "--host", so single-dash
    // words are not split into letters.
    Given()
    {
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const OptionSpec& option : kOptions) {
            parser_.addOption(TakesValue(option) ? QCommandLineOption(QLatin1String(option.name), QString(),
                                                                      QLatin1String(option.valueName))
                                                 : QCommandLineOption(QLatin1String(option.name)));
        }
        parser_.addOption(help_);
        parser_.addOption(version_);
    }

    bool Parse(const QStringList& arguments)
    {
        // QCommandLineParser::parse treats the first list entry as the program name, so one is put
        // in front of the caller's arguments.
        return parser_.parse(QStringList{QStringLiteral("kx4update-cli")} + arguments);
    }
    QString ErrorText() const { return parser_.errorText(); }
    QStringList OptionNames() const { return parser_.optionNames(); }
    QStringList Positional() const { return parser_.positionalArguments(); }
    bool HelpAsked() const { return parser_.isSet(help_); }
    bool VersionAsked() const { return parser_.isSet(version_); }
    // Looks options up by the same long name the constructor registered, so a table entry and the
    // parser always agree.
    bool IsSet(const OptionSpec& option) const { return parser_.isSet(QLatin1String(option.name)); }
    QString Value(const OptionSpec& option) const { return parser_.value(QLatin1String(option.name)); }

private:
    QCommandLineParser parser_;
    QCommandLineOption help_{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version_{QStringLiteral("version")};
};

// Every option at most once: a second --host must not silently replace the first.
QString RepeatedOption(const Given& given)
{
    // optionNames lists each occurrence in the order given, so a repeat appears twice. -h is
    // counted as help, so "-h --help" is refused as well; "--host a --host b" gives "--host is
    // given more than once".
    QStringList seen;
    for (const QString& name : given.OptionNames()) {
        const QString canonical = name == QLatin1String("h") ? QStringLiteral("help") : name;
        if (seen.contains(canonical)) {
            return QStringLiteral("--%1 is given more than once").arg(canonical);
        }
        seen << canonical;
    }
    return {};
}

// The command word and its own arguments.
QString ReadCommand(const QStringList& positional, CliOptions& o)
{
    // ParseArguments calls this only with a non-empty list. The first word must equal a
    // CommandName exactly, case included, so "Update" is an unknown command.
    const QString& word = positional.first();
    const auto named = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&word](Command command) { return word == CommandName(command); });
    if (named == kCommands.end()) {
        return QStringLiteral("unknown command ") + word;
    }
    o.command = *named;
    // image takes its FILE as the second positional argument and stores it where --image would;
    // every other command must have no argument after its word.
    if (o.command == Command::Image) {
        if (positional.size() != 2) {
            return QStringLiteral("image needs exactly one FILE");
        }
        o.imageFile = positional.at(1);
        return {};
    }
    if (positional.size() != 1) {
        return QStringLiteral("unexpected argument ") + positional.at(1);
    }
    return {};
}

// An option the command does not use is refused, so that nothing given is silently ignored.
QString OptionOutsideItsCommands(const Given& given, Command command, bool detectOnly)
{
    // Of all the options set but not taken by this command, the first in table order is the one
    // named.
    const unsigned bit = CommandBitOf(command);
    for (const OptionSpec& option : kOptions) {
        if (!given.IsSet(option) || (option.commands & bit) != 0) {
            continue;
        }
        // A command with its own reason gets that line instead: fleet with --host reads "fleet
        // takes its targets from --targets, not --host/--port" rather than "--host is for update,
        // detect, settings-restore and read-flash, not fleet".
        if ((option.refusedWithReason & bit) != 0) {
            return QString::fromUtf8(option.reason);
        }
        return QStringLiteral("%1 is for %2, not %3")
            .arg(Flag(option), CommandList(option.commands), CommandName(command));
    }
    // An inventory writes nothing: the options of what an update writes have no place in it.
    if (command == Command::Fleet && detectOnly) {
        // Reached only when every given option belongs to fleet. Those without the kInventory bit,
        // such as --image or --rewrite, are refused here.
        for (const OptionSpec& option : kOptions) {
            if (given.IsSet(option) && (option.commands & kInventory) == 0) {
                return QStringLiteral("%1 changes what an update writes; fleet --detect-only writes nothing")
                    .arg(Flag(option));
            }
        }
    }
    // Each clash group collects its set flags in table order, and the first group that has two of
    // them produces the message.
    for (const auto& [clash, text] : kClashTexts) {
        QStringList flags;
        for (const OptionSpec& option : kOptions) {
            if (option.clash == clash && given.IsSet(option)) {
                flags << Flag(option);
            }
        }
        if (flags.size() > 1) {
            return QString::fromUtf8(text).arg(flags.at(0), flags.at(1));
        }
    }
    return {};
}

// discover checks its --port with its own options, after the shared ones.
Stage StageOf(const OptionSpec& option, Command command)
{
    // Discover's --port moves from the Target stage to the Discover stage, so it is checked after
    // the shared options. It is not required there, since its requiredBy holds only the one-R/W
    // commands.
    return option.stage == Stage::Target && command == Command::Discover ? Stage::Discover : option.stage;
}

// One stage: first what the command cannot run without, then each value in table order.
QString ApplyStage(const Given& given, Stage stage, CliOptions& o)
{
    // Each option required in this stage is listed, and a single absent one makes the message name
    // all of them. For example, detect with only --host reads "--host and --port are required",
    // and settings-restore without --from reads "settings-restore needs --from FILE".
    const unsigned bit = CommandBitOf(o.command);
    QStringList required;
    bool missing = false;
    const OptionSpec* single = nullptr;
    for (const OptionSpec& option : kOptions) {
        if (StageOf(option, o.command) == stage && (option.requiredBy & bit) != 0) {
            required << Flag(option);
            missing = missing || !given.IsSet(option);
            // `single` ends as the last required option found. It is read only when exactly one is
            // required, and then it is that one, whose valueName is set.
            single = &option;
        }
    }
    if (missing) {
        return required.size() == 1
                   ? QStringLiteral("%1 needs %2 %3")
                         .arg(CommandName(o.command), required.first(), QLatin1String(single->valueName))
                   : QStringLiteral("%1 are required").arg(required.join(QStringLiteral(" and ")));
    }
    for (const OptionSpec& option : kOptions) {
        // Options of other commands were refused earlier; this test also keeps such an option from
        // being applied.
        if (StageOf(option, o.command) != stage || (option.commands & bit) == 0 || !given.IsSet(option)) {
            continue;
        }
        // The first refused value ends the stage, for example "--port needs a port number
        // 1..65535".
        if (const QString problem = option.apply(given.Value(option), o); !problem.isEmpty()) {
            return Flag(option) + QLatin1Char(' ') + problem;
        }
    }
    return {};
}

// The options a fleet hands on to each child's `update` (or, in an inventory, its
// `detect`), as they were given.
QStringList ChildArguments(const Given& given, bool detectOnly)
{
    QStringList arguments;
    // Each pass appends, in table order, every set option whose child kind `takes` accepts,
    // followed by its value as typed rather than as parsed.
    const auto handOn = [&](auto takes) {
        for (const OptionSpec& option : kOptions) {
            if (!takes(option.child) || !given.IsSet(option)) {
                continue;
            }
            arguments << Flag(option);
            if (TakesValue(option)) {
                arguments << given.Value(option);
            }
        }
    };
    // Given --lang en --keep-old-firmware --debug --image X, an update child gets "--image X
    // --debug --keep-old-firmware --lang en", and an inventory child gets "--debug --lang en".
    if (detectOnly) {
        handOn([](Child child) { return child == Child::UpdateAndInventory; });
    } else {
        handOn([](Child child) { return child == Child::Update || child == Child::UpdateAndInventory; });
        handOn([](Child child) { return child == Child::UpdateAtTheEnd; });
    }
    handOn([](Child child) { return child == Child::EveryChildAtTheEnd; });
    return arguments;
}

// What a fleet checks once all its options are read.
QString ApplyFleet(const Given& given, CliOptions& o)
{
    FleetOptions& f = o.fleet;
    // localPortGiven is set only by --udp-local-port under fleet. With 0, or with a single job,
    // the run is accepted.
    if (f.jobs > 1 && f.localPortGiven && o.settings.network.udpLocalPort != 0) {
        return QStringLiteral(
            "--udp-local-port with --jobs above 1 would bind one port for every child; leave it out or give 0");
    }
    // This is built only after every fleet option has been applied, so each value handed on has
    // passed its own check.
    f.childArguments = ChildArguments(given, f.detectOnly);
    return {};
}

}  // namespace

QString CommandName(Command command)
{
    // Help, Version and any other value give an empty string, which no command word can match.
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
    Given given;
    ParseOutcome out;
    // The parser's own text covers an unknown option or a missing value; nothing else is checked
    // then.
    if (!given.Parse(arguments)) {
        out.error = given.ErrorText();
        return out;
    }
    // A repeat is refused before help, so "--help --help" is a usage error, not help.
    out.error = RepeatedOption(given);
    if (!out.error.isEmpty()) {
        return out;
    }
    CliOptions& o = out.options;
    const QStringList positional = given.Positional();
    // --help wins over --version and over any command problem. The first positional word, if it
    // names a command, sets helpFor; an unknown word leaves helpFor unset, and the run is still
    // ok.
    if (given.HelpAsked()) {
        o.command = Command::Help;
        for (const Command command : kCommands) {
            if (!positional.isEmpty() && positional.first() == CommandName(command)) {
                o.helpFor = command;
            }
        }
        out.ok = true;
        return out;
    }
    if (given.VersionAsked()) {
        o.command = Command::Version;
        out.ok = true;
        return out;
    }
    if (positional.isEmpty()) {
        out.error = "a command is required: update, detect, discover, fleet, image, settings-restore or read-flash";
        return out;
    }
    // The command's name and arguments first, then what its options say.
    QString error = ReadCommand(positional, o);
    // Set before the stages, so a given --port, applied in the Discover stage, replaces it.
    if (o.command == Command::Discover) {
        o.port = kDefaultClientPort;
    }
    if (error.isEmpty()) {
        // The Command stage runs first, so --detect-only and a missing --from or --out are known
        // before options are refused.
        error = ApplyStage(given, Stage::Command, o);
    }
    if (error.isEmpty()) {
        error = OptionOutsideItsCommands(given, o.command, o.fleet.detectOnly);
    }
    // Each stage runs only while no error has been found, so the first problem in this order is
    // the one reported. The fleet-wide checks follow fleet's own Fleet stage.
    for (const Stage stage :
         {Stage::Settings, Stage::Target, Stage::Shared, Stage::Fleet, Stage::Record, Stage::Discover}) {
        if (error.isEmpty()) {
            error = ApplyStage(given, stage, o);
        }
        if (error.isEmpty() && stage == Stage::Fleet && o.command == Command::Fleet) {
            error = ApplyFleet(given, o);
        }
    }
    out.error = error;
    out.ok = error.isEmpty();
    return out;
}

QString UsageText()
{
    // The whole usage, written out by hand rather than built from kOptions, so its option lines
    // must be kept in step with the table.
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
        "  --jobs N            with --probe: at most N device servers probed at once, 1..256 (default 4);\n"
        "                      each probe uses a free local UDP port when more than one runs at once\n"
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
        "  --lang ja|en        every command: the language of the messages (default ja; the environment\n"
        "                      variable KX4_LANG sets it too, --lang wins); JSON and exit codes do not change\n"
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
    // Help, Version and any other value fall back to the whole usage.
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
    const unsigned bit = CommandBitOf(command);
    QString text = QStringLiteral("usage: ") + synopsis + QStringLiteral("\noptions:\n");
    // Names shorter than 26 characters are padded so their help starts at column 26. "
    // --id-code-fallback CODE16" is 27 characters, so its help starts on the next line after 26
    // spaces.
    constexpr int kNameColumn = 26;
    const QString indent(kNameColumn, QLatin1Char(' '));
    for (const OptionSpec& option : kOptions) {
        if ((option.commands & bit) == 0) {
            continue;
        }
        QString name = QStringLiteral("  ") + Flag(option);
        if (TakesValue(option)) {
            name += QLatin1Char(' ') + QLatin1String(option.valueName);
        }
        text += name.size() < kNameColumn ? name.leftJustified(kNameColumn) : name + QLatin1Char('\n') + indent;
        // Each line of a multi-line help string is indented to the same column, so continuation
        // lines line up under the first.
        text += QString::fromUtf8(option.help).split(QLatin1Char('\n')).join(QLatin1Char('\n') + indent) +
                QLatin1Char('\n');
    }
    text += QStringLiteral("  -h, --help").leftJustified(kNameColumn) + QStringLiteral("this text\n");
    return text;
}

QString UsageErrorLine(const QString& error)
{
    // The one line every usage error is printed as, prefixed with the program name, for example
    // "kx4update-cli: unknown command x (see --help)".
    return QStringLiteral("kx4update-cli: %1 (see --help)\n").arg(error);
}

std::vector<CommandOption> CommandOptions(Command command, bool detectOnly)
{
    // For fleet --detect-only, the bits are kFleet | kInventory, and an option must carry both to
    // be listed: --targets is listed, --image is not.
    const unsigned bit = CommandBitOf(command) | (command == Command::Fleet && detectOnly ? kInventory : 0U);
    std::vector<CommandOption> options;
    for (const OptionSpec& option : kOptions) {
        // A command without a bit, such as Help or Version, gives 0, which every option would
        // otherwise match, so the result is empty.
        if ((option.commands & bit) == bit && bit != 0) {
            options.push_back({Flag(option), TakesValue(option)});
        }
    }
    return options;
}

}  // namespace kx4::cli
