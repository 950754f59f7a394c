#pragma once
// Command line of kx4sim: device configuration and fault knobs.

#include <kx4sim/DeviceConfig.h>
#include <kx4sim/Faults.h>

#include <QString>
#include <QStringList>

namespace kx4sim {

struct Options {
    DeviceConfig config;
    FaultSettings faults;
    QString verdictFile;  // empty: verdict only on stdout
    QString flashFile;
    QString dumpFlashFile;  // empty: the flash is not written out
    bool quiet = false;
};

// Parses arguments (argv[0] included). On --help or an error, fills message and returns false;
// exitCode tells which (0 for --help).
bool parseOptions(const QStringList &arguments, Options *options, QString *message, int *exitCode);

}  // namespace kx4sim
