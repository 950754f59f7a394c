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

using kx4::ShellWord;

}  // namespace kx4::cli
