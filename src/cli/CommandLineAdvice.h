#pragma once

#include "CliOptions.h"
#include "UpdateAdvice.h"

#include <QStringList>

namespace kx4::cli {

// The advice lines after an NG update on the command line: what to do, with the
// command that does it for this R/W (the window's advice speaks of its check box).
QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options);

// The update command for this R/W again (options.host, options.port), in re-write mode
// when REWRITE, with the options of this run it needs.
QString UpdateCommandLine(const CliOptions& options, bool rewrite);
// The settings-restore command that writes BACKUP back into this R/W.
QString SettingsRestoreCommandLine(const CliOptions& options, const QString& backup);
// The update command that writes this R/W again from its boot program (re-write mode).
QString RewriteCommandLine(const CliOptions& options);

// TEXT as one shell word: unchanged when it holds only safe characters, else in single quotes.
QString ShellWord(const QString& text);

}  // namespace kx4::cli
