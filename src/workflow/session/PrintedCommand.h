#pragma once

#include "AppSettings.h"

#include <QString>
#include <QStringList>

namespace kx4 {

// Every kx4update-cli command the tool prints (advice after NG, the settings
// write-back, the fleet summary) is built here, so that it runs as printed: the
// program, the command, the R/W's device server and every option of the run that
// the command takes and that differs from its default, each word shell-quoted.

// What the run that prints a command used.
struct PrintedRun {
    QString host;  // the device server, dotted decimal
    int port = 0;
    AppSettings settings{};  // every setting that differs from its default and that a command option carries
    QString imageFile{};     // update: the firmware file written instead of the built-in one; empty: built-in
    QString skipIfVersion{};
};

// The program every printed command names.
QString PrintedProgram();

// `update` for the same R/W again (in re-write mode when `rewrite`). `imageFile`
// replaces the run's own when not empty (writing a kept firmware back).
QStringList UpdateArguments(const PrintedRun& run, bool rewrite, const QString& imageFile = {});
// `detect` of the same R/W: the link's options only, nothing is written.
QStringList DetectArguments(const PrintedRun& run);
// `settings-restore` of `backupFile` into the same R/W (with --any-device when the
// backup was taken through another device server).
QStringList SettingsRestoreArguments(const PrintedRun& run, const QString& backupFile, bool anyDevice = false);

// The arguments after the program as one shell line, the program first:
// "kx4update-cli update --host 192.0.2.1 --port 10777 --udp-port 45718".
QString PrintedCommandLine(const QStringList& arguments);
// TEXT as one shell word: unchanged when it holds only safe characters, else in single quotes.
QString ShellWord(const QString& text);

}  // namespace kx4
