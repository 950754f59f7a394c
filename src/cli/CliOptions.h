#pragma once

#include "AppSettings.h"

#include <QString>
#include <QStringList>

namespace kx4::cli {

enum class Command { Update, Detect, Image, Fleet, SettingsRestore, ReadFlash, Help, Version };

// What `fleet` needs besides the update options it hands on to its children.
struct FleetOptions {
    QString targetsFile;
    int jobs = 4;
    QString logDir;      // empty: kx4update-logs/<date-time>/
    QString reportFile;  // empty: no JSON report
    bool localPortGiven = false;
    // The update options as given, for every child's `update` command line.
    QStringList childArguments;
};

struct CliOptions {
    Command command = Command::Help;
    AppSettings settings;
    QString host;
    int port = 0;
    QString imageFile;   // update: instead of the embedded firmware; image: the file to load
    QString backupFile;  // settings-restore: the backup to write back
    QString outFile;     // read-flash: the firmware file to write (.mot or .hex)
    bool rewrite = false;
    bool json = false;       // update, detect, read-flash: JSON events on stdout instead of the log lines
    QString skipIfVersion;   // update: nothing is written when the R/W already runs this ROM version
    bool anyDevice = false;  // settings-restore: a backup of another device server is taken too
    FleetOptions fleet;
};

struct ParseOutcome {
    bool ok = false;
    QString error;  // usage error text when !ok
    CliOptions options;
};

// Parses the arguments after the program name. Every value is checked here, so
// nothing malformed reaches the device.
ParseOutcome ParseArguments(const QStringList& arguments);

QString UsageText();
// The one line a usage error prints: the problem and where to read more.
QString UsageErrorLine(const QString& error);

}  // namespace kx4::cli
