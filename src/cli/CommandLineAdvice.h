#pragma once

#include "CliOptions.h"
#include "PrintedCommand.h"
#include "UpdateAdvice.h"

#include <QStringList>

namespace kx4::cli {

// What a command printed after this run carries: its target and every option it was given.
PrintedRun PrintedRunOf(const CliOptions& options);

// The advice lines after an NG update on the command line: what to do, with the
// command that does it for this R/W (the window's advice speaks of its check box).
QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options);

// The update command for this R/W again (options.host, options.port), in re-write mode
// when REWRITE, with every option of this run it takes.
QString UpdateCommandLine(const CliOptions& options, bool rewrite);
// The settings-restore command that writes BACKUP back into this R/W.
QString SettingsRestoreCommandLine(const CliOptions& options, const QString& backup);
// The update command that writes this R/W again from its boot program (re-write mode).
QString RewriteCommandLine(const CliOptions& options);

using kx4::ShellWord;

}  // namespace kx4::cli
