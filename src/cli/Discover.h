#pragma once

#include "CliOptions.h"

namespace kx4::cli {

// `discover`: the device servers that answer the device-information query on the
// adapters' broadcast addresses, one broadcast address or an address range, one line
// (or JSON event) each, sorted by address; with --probe the R/W behind each; with
// --targets-out a targets file for `fleet`. Exit 0 when at least one answered, 2 when
// none did, 1 when the search could not run or the file could not be written, 130
// after Ctrl-C (what answered until then is listed).
int RunDiscover(const CliOptions& options);

}  // namespace kx4::cli
