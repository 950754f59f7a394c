#pragma once

#include "CliOptions.h"
#include "UpdateAdvice.h"

#include <QStringList>

namespace kx4::cli {

// The advice lines after an NG update on the command line: what to do, with the
// command that does it for this R/W (the window's advice speaks of its check box).
QStringList CommandLineAdvice(UpdateFailure failure, const CliOptions& options);

// `update --rewrite` for the R/W of OPTIONS' host and port, with the options of that run:
// it brings back a R/W that a failed write left in its boot program.
QString RewriteCommandLine(const CliOptions& options);

// TEXT as one shell word: unchanged when it holds only safe characters, else in single quotes.
QString ShellWord(const QString& text);

}  // namespace kx4::cli
