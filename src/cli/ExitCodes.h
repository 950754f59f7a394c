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
    // Another client (another PC's tool) holds the device server: nothing was sent, try
    // again once it has finished (EX_TEMPFAIL of sysexits, as 64 is its EX_USAGE).
    kExitInUse = 75,
    kExitUsage = 64,
    kExitInterrupted = 130,
};

}  // namespace kx4::cli
