#pragma once

#include "AppSettings.h"
#include "BootProtocol.h"
#include "BootSetup.h"
#include "CancelGate.h"
#include "FirmwareCopy.h"
#include "FlashOperations.h"
#include "NewFile.h"
#include "PendingSettings.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "UpdateSteps.h"
#include "UpdateView.h"

#include <functional>

namespace kx4 {

class TFlashWrRXCont;

// The update's steps bound to the real R/W commands, boot-mode operations and
// settings restore over one controller's link. The ROM version read lands in the
// reader state. The settings restore keeps the R/W's settings in a backup file
// (in the settings' backups folder) before it re-initialises the EEPROM, and holds
// `gate` while it writes them back.
class LiveUpdateSteps final : public UpdateSteps {
public:
    // `mcu` is the boot-mode set-up's working copy of the MCU group.
    LiveUpdateSteps(TFlashWrRXCont& controller, FirmwareImage& image, McuSettings& mcu, ReaderState& reader,
                    UpdateView& view, const AppSettings& settings, CancelGate& gate);

    bool EnterBootMode() override;
    bool SetupBootMode() override;
    bool CheckIdCode(bool primaryFirst) override;
    bool EraseUserArea(bool keepTop) override;
    bool ProgramUserArea(bool keepTop) override;
    bool VerifyUserArea(bool keepTop) override;
    bool CheckImageCrc() override;
    bool RestartReader() override;
    bool QueryRomVersion(bool logResult) override;
    bool RestoreReaderSettings() override;
    QString LastBackupPath() const override { return lastBackupPath_; }
    bool PrepareBackupFolder() override;
    QString BackupRefusal() const override { return backupRefusal_; }
    bool KeepOldFirmware() override;
    QString LastFirmwareCopyPath() const override { return lastFirmwareCopyPath_; }
    FlashReadResult ReadUserArea(const std::function<bool()>& stopRequested) override;
    // Where a firmware read now comes from: the device server, the ROM version, the time.
    FirmwareCopyOrigin CopyOrigin() const;
    // Puts the blocks of a backup back (same merge rule and read-back as the restore).
    bool WriteBackSettings(std::span<const std::uint8_t> factoryBlock, std::span<const std::uint8_t> allBlock);

    BootProtocol& Boot() { return boot_; }
    BootSetup& Setup() { return setup_; }
    RwCommands& Rw() { return rw_; }

private:
    // Keeps the blocks read before the re-initialisation in a new backup, or puts the
    // blocks of the backup not yet written back in their place.
    bool KeepSettingsBackup(std::span<std::uint8_t> factoryBlock, std::span<std::uint8_t> allBlock);

    TFlashWrRXCont& controller_;
    ReaderState& reader_;
    UpdateView& view_;
    const AppSettings& settings_;
    CancelGate& gate_;
    QString lastBackupPath_;
    QString lastFirmwareCopyPath_;
    FolderHandle backups_;  // the backups folder, opened once per update
    PendingBackup pending_;
    QString backupRefusal_;
    RwCommands rw_;
    BootProtocol boot_;
    BootSetup setup_;
    FlashOperations flash_;
};

}  // namespace kx4
