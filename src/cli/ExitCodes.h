#pragma once

namespace kx4::cli {

// The command line's exit codes; `fleet` uses OK, NG (for "not every target ended
// OK or skipped") and the usage error.
enum ExitCode {
    kExitOk = 0,
    kExitUpdateNg = 1,
    kExitReaderNotFound = 2,
    kExitImageFailed = 3,
    kExitBackupFolder = 4,  // the update did not start: the settings backup could not be kept
    kExitUsage = 64,
    kExitInterrupted = 130,
};

}  // namespace kx4::cli
