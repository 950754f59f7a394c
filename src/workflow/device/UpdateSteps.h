#pragma once

#include "FlashOperations.h"

#include <QString>

#include <functional>

namespace kx4 {

// The device operations the update sequence runs, one call per step. The live
// implementation binds them to the R/W commands, the boot-mode layer and the
// settings restore; the sequence's own logic is tested against a fake.
class UpdateSteps {
public:
    virtual ~UpdateSteps() = default;
    virtual bool EnterBootMode() = 0;
    virtual bool SetupBootMode() = 0;
    virtual bool CheckIdCode(bool primaryFirst) = 0;
    virtual bool EraseUserArea(bool keepTop) = 0;
    virtual bool ProgramUserArea(bool keepTop) = 0;  // reports address and progress to the update view
    virtual bool VerifyUserArea(bool keepTop) = 0;
    virtual bool CheckImageCrc() = 0;
    // Leaves the boot program for the R/W's firmware (0x9D); true when the boot program
    // acknowledged it. A link that is gone or carries nothing back is connected anew
    // first, so that a cut does not leave the R/W in its boot program.
    virtual bool RestartReader() = 0;
    virtual bool QueryRomVersion(bool logResult) = 0;
    virtual bool RestoreReaderSettings() = 0;
    // After the ID code check: reads the user area and keeps it as a new firmware
    // file in the backups folder; false when either failed (nothing is kept then).
    virtual bool KeepOldFirmware() = 0;
    // Reads the whole user area, the progress on the update view; `stopRequested`
    // ends it between units (see FlashOperations::ReadUserArea). Nothing is read
    // where the device offers no read.
    virtual FlashReadResult ReadUserArea(const std::function<bool()>& /*stopRequested*/) { return {}; }
    // The file the last KeepOldFirmware wrote; empty when it wrote none.
    virtual QString LastFirmwareCopyPath() const { return {}; }
    // The settings backup the last RestoreReaderSettings kept; empty when it kept none.
    virtual QString LastBackupPath() const { return {}; }
    // Before the program-mode entry: the folder for the settings backup exists and
    // takes a file, so that the backup cannot fail after the flash was rewritten.
    virtual bool PrepareBackupFolder() = 0;
    // Why PrepareBackupFolder refused when the folder is not the reason (an earlier
    // backup not written back cannot be used); empty otherwise.
    virtual QString BackupRefusal() const { return {}; }
};

}  // namespace kx4
