#pragma once

#include "AppSettings.h"
#include "DiscoveryScope.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kx4::cli {

enum class Command { Update, Detect, Image, Fleet, SettingsRestore, Discover, ReadFlash, Help, Version };

// What `fleet` needs besides the update options it hands on to its children.
struct FleetOptions {
    QString targetsFile;
    int jobs = 4;
    QString logDir;      // empty: kx4update-logs/<date-time>/
    QString reportFile;  // empty: no JSON report
    bool localPortGiven = false;
    // The update options as given, for every child's `update` command line (with
    // --detect-only: the options of its `detect`).
    QStringList childArguments;
    // An inventory: every child runs `detect`, nothing is written to any device.
    bool detectOnly = false;
};

// What `discover` needs: where the device-information queries go, for how long
// answers are taken, and what is done with them.
struct DiscoverOptions {
    // Empty: the directed broadcast address of every IPv4 adapter.
    std::vector<DiscoveryScope> scopes;
    int timeoutMs = 2000;
    QString targetsOut;  // empty: no targets file
    bool probe = false;  // setup record and detection of every device server found
    int jobs = 4;        // probes at once
};

struct CliOptions {
    Command command = Command::Help;
    // --help after a command name ("update --help"): that command's usage; Help: the whole usage.
    Command helpFor = Command::Help;
    AppSettings settings;
    QString host;
    int port = 0;
    QString imageFile;   // update: instead of the embedded firmware; image: the file to load
    QString backupFile;  // settings-restore: the backup to write back
    QString outFile;     // read-flash: the firmware file to write (.mot or .hex)
    QString logFile;     // update, detect, read-flash, settings-restore: the time-stamped log file
    bool rewrite = false;
    bool json = false;       // update, detect, discover, read-flash: JSON events on stdout instead of the log lines
    QString skipIfVersion;   // update: nothing is written when the R/W already runs this ROM version
    bool anyDevice = false;  // settings-restore: a backup of another device server is taken too
    FleetOptions fleet;
    DiscoverOptions discover;
    // --lang; without it KX4_LANG decides, then Japanese.
    std::optional<Language> language;
};

struct ParseOutcome {
    bool ok = false;
    QString error;  // usage error text when !ok
    CliOptions options;
};

// Parses the arguments after the program name. Every value is checked here, so
// nothing malformed reaches the device.
ParseOutcome ParseArguments(const QStringList& arguments);

// The command as it is typed: "update", "read-flash", ...
QString CommandName(Command command);

QString UsageText();
// One command's synopsis and the options it takes (from the same table that refuses
// the others), for "kx4update-cli COMMAND --help".
QString CommandUsageText(Command command);
// The one line a usage error prints: the problem and where to read more.
QString UsageErrorLine(const QString& error);

// An option as a command takes it: "--name", and whether a value follows.
struct CommandOption {
    QString flag;
    bool takesValue = false;
};
// The options COMMAND takes, in the order its help lists them (fleet with detectOnly:
// those of an inventory), from the table the parser reads: what a completion offers.
std::vector<CommandOption> CommandOptions(Command command, bool detectOnly = false);

}  // namespace kx4::cli
