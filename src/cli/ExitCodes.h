#pragma once

namespace kx4::cli {

// The command line's exit codes; `fleet` uses OK, NG (for "not every target ended
// OK or skipped") and the usage error.
enum ExitCode {
    kExitOk = 0,
    kExitUpdateNg = 1,
    kExitReaderNotFound = 2,
    kExitImageFailed = 3,
    kExitUsage = 64,
    kExitInterrupted = 130,
};

}  // namespace kx4::cli
