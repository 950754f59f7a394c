#pragma once

#include "CliOptions.h"

namespace kx4::cli {

// `kx4update-cli fleet`: updates every R/W of the targets file, each by a child
// process of this program, prints the summary and writes the report. 0 when every
// target ended OK or skipped, 1 otherwise, 64 for a targets file that is refused.
int RunFleet(const CliOptions& options);

}  // namespace kx4::cli
