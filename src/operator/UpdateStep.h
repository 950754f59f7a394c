#pragma once

namespace kx4 {

// The steps of an update as every front end names them. Detect is the start-up
// check before it; Image and Backup are the refusals before anything is sent;
// Read keeps the firmware the R/W holds (before the erase, or as read-flash's own
// step); Restart covers the restart, the reconnect and the settings write-back
// after a verification that passed; OutputFile is read-flash's file, refused before
// anything is sent or not written after the read.
enum class UpdateStep {
    None,
    Detect,
    Image,
    Backup,
    Entry,
    Setup,
    IdCheck,
    Read,
    Erase,
    Write,
    Verify,
    Restart,
    OutputFile
};

}  // namespace kx4
