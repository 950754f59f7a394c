/*
 * Carries out, on the live R/W, the steps the boot-mode rows call. Firmware commands go through
 * rw_, the boot set-up and ID code through setup_, and the flash work through flash_, with
 * progress shown on view_. Around these it keeps the backups. PrepareBackupFolder opens backups_
 * and finds any pending settings backup, and KeepOldFirmware saves the read firmware there.
 * RestoreReaderSettings runs the settings carry-over, whose hook is KeepSettingsBackup; later
 * steps reopen backups_ when it is closed and read pending_ as PrepareBackupFolder left it.
 */
#include "LiveUpdateSteps.h"

#include "PendingSettings.h"
#include "PrintedCommand.h"
#include "SettingsBackup.h"
#include "SettingsCarryOver.h"
#include "TFlashWrRXCont.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace kx4 {
namespace {

// What a command printed for this R/W carries: its device server and every setting of this run.
PrintedRun RunOf(const ReaderState& reader, const AppSettings& settings)
{
    // The printed command lines name the R/W by its device server address and port.
    return {.host = reader.LinkTarget.IPAddress, .port = reader.LinkTarget.ClientPort, .settings = settings};
}

}  // namespace

LiveUpdateSteps::LiveUpdateSteps(TFlashWrRXCont& controller, FirmwareImage& image, McuSettings& mcu,
                                 ReaderState& reader, UpdateView& view, const AppSettings& settings, CancelGate& gate)
    : controller_(controller),
      reader_(reader),
      view_(view),
      settings_(settings),
      gate_(gate),
      rw_(controller, controller.Keys()),
      boot_(controller, image),
      setup_(boot_, mcu, controller.Keys()),
      flash_(boot_)
{
}

bool LiveUpdateSteps::EnterBootMode()
{
    // Any nonzero answer from the firmware command counts as accepted.
    return rw_.EnterBootMode() != 0;
}

bool LiveUpdateSteps::SetupBootMode()
{
    return setup_.SetupBootMode();
}

bool LiveUpdateSteps::CheckIdCode(bool primaryFirst)
{
    return setup_.CheckIdCode(primaryFirst);
}

bool LiveUpdateSteps::EraseUserArea(bool keepTop)
{
    return flash_.EraseUserArea(&view_, keepTop);
}

bool LiveUpdateSteps::ProgramUserArea(bool keepTop)
{
    return flash_.ProgramUserArea(&view_, keepTop);
}

bool LiveUpdateSteps::VerifyUserArea(bool keepTop)
{
    return flash_.VerifyUserArea(&view_, keepTop);
}

bool LiveUpdateSteps::CheckImageCrc()
{
    return flash_.CheckImageCrc();
}

bool LiveUpdateSteps::RestartReader()
{
    // The restart is first tried on the open link. Only a closed link or a failed attempt leads to
    // one reconnection and one more attempt.
    if (controller_.IsLinkOpen() && flash_.RestartReader()) {
        return true;
    }
    // The boot program still waits at the speed the set-up chose, which the device
    // server keeps: a new connection reaches it after a cut, a reset or a stall.
    controller_.WriteLog(QStringLiteral("Restart: reconnecting"), false);
    // A zero result from OpenLink is taken as failure, so the restart is not retried.
    if (controller_.OpenLink() == 0) {
        return false;
    }
    controller_.FlushRx();
    return flash_.RestartReader();
}

bool LiveUpdateSteps::QueryRomVersion(bool logResult)
{
    if (rw_.QueryRomVersion(logResult) == 0) {
        return false;
    }
    // The reader state takes the ROM version only when the query succeeded, so a failed query
    // leaves the previous version in place.
    reader_.RomVersion = rw_.RomVersion;
    return true;
}

bool LiveUpdateSteps::PrepareBackupFolder()
{
    // Clears what a previous update left, so an earlier refusal or pending backup does not carry
    // over.
    backupRefusal_.clear();
    pending_ = {};
    const QString folder = BackupFolderOr(settings_.backup.folder);
    // Opened once for the whole update: every file of this run goes into this folder,
    // whatever its path points to later.
    backups_ = FolderHandle::Open(folder, true);
    // There are three cases: an empty folder name gets the write test's own answer, an unopened
    // handle gives its error, and an opened one is given a write test.
    const QString error = folder.isEmpty()     ? ProveWritableFolder(folder)
                          : !backups_.IsOpen() ? backups_.Error()
                                               : backups_.ProveWritable();
    if (!error.isEmpty()) {
        controller_.WriteLog(
            QCoreApplication::translate("kx4::LiveUpdateSteps", "R/Wの設定のバックアップを保存できません: %1")
                .arg(error),
            true);
        return false;
    }
    if (settings_.run.fInit == 0 || settings_.run.fCpuProg == 0) {
        return true;  // this update leaves the EEPROM alone
    }
    pending_ = FindPendingBackup(backups_, reader_.LinkTarget.IPAddress, reader_.LinkTarget.ClientPort);
    // A pending backup that cannot be used stops the update, and its text stays in backupRefusal_.
    if (pending_.present && !pending_.backup.ok) {
        backupRefusal_ = PendingBackupUnusableText(pending_);
        controller_.WriteLog(backupRefusal_, true);
        return false;
    }
    if (pending_.present) {
        controller_.WriteLog(
            QCoreApplication::translate(
                "kx4::LiveUpdateSteps",
                "書き戻されていないR/Wの設定のバックアップがあります: %1 (このアップデートで書き戻します)")
                .arg(pending_.backup.path),
            true);
    }
    return true;
}

FlashReadResult LiveUpdateSteps::ReadUserArea(const std::function<bool()>& stopRequested)
{
    return flash_.ReadUserArea(&view_, stopRequested);
}

FirmwareCopyOrigin LiveUpdateSteps::CopyOrigin() const
{
    const QDateTime now = QDateTime::currentDateTime();
    return {.serverAddress = reader_.LinkTarget.IPAddress,
            .serverPort = reader_.LinkTarget.ClientPort,
            .romVersion = reader_.RomVersion,
            .read = now.toOffsetFromUtc(now.offsetFromUtc())};  // the header shows the offset
}

bool LiveUpdateSteps::KeepOldFirmware()
{
    lastFirmwareCopyPath_.clear();
    // A held stop ends the read between units, the link still usable for the restart.
    const FlashReadResult read = ReadUserArea([this] { return gate_.Pending(); });
    if (!read.Ok()) {
        // Only a failed read is logged, with its address in upper-case hex; for example, 0x1FF00
        // shows as 1FF00. A read ended by a stop returns false silently.
        if (read.outcome == FlashReadOutcome::Failed) {
            const QString address = QString::number(read.failedAddress, 16).toUpper();
            controller_.WriteLog(
                QCoreApplication::translate("kx4::LiveUpdateSteps", "R/Wのファームウェアを読み出せません (アドレス %1)")
                    .arg(address),
                true);
        }
        return false;
    }
    // The folder is opened here when PrepareBackupFolder did not leave it open.
    if (!backups_.IsOpen()) {
        backups_ = FolderHandle::Open(BackupFolderOr(settings_.backup.folder), true);
    }
    const FileWriteResult written = KeepFirmwareCopy(backups_, CopyOrigin(), read);
    if (!written.ok) {
        controller_.WriteLog(
            QCoreApplication::translate("kx4::LiveUpdateSteps", "R/Wのファームウェアを保存できません: %1")
                .arg(written.error),
            true);
        return false;
    }
    // The copy's path is kept only after a successful write, and the log shows the command line
    // that writes the copy back.
    lastFirmwareCopyPath_ = written.path;
    controller_.WriteLog(
        QCoreApplication::translate("kx4::LiveUpdateSteps", "元のファームウェア: %1").arg(written.path), true);
    controller_.WriteLog(
        QCoreApplication::translate("kx4::LiveUpdateSteps",
                                    "書き戻すには: ウィンドウにこのファイルをドロップして［アップデート］、"
                                    "またはコマンドライン: %1")
            .arg(PrintedCommandLine(UpdateArguments(RunOf(reader_, settings_), false, written.path))),
        true);
    return true;
}

bool LiveUpdateSteps::KeepSettingsBackup(std::span<std::uint8_t> factoryBlock, std::span<std::uint8_t> allBlock)
{
    const QString& address = reader_.LinkTarget.IPAddress;
    const int port = reader_.LinkTarget.ClientPort;
    // The spans must be at least as long as the kept blocks, which are copied over them from their
    // start.
    if (pending_.present && pending_.backup.ok) {
        // The settings an earlier update could not write back are the R/W's, not what its EEPROM holds now.
        const SettingsBackup& kept = pending_.backup.backup;
        std::copy(kept.factoryBlock.begin(), kept.factoryBlock.end(), factoryBlock.begin());
        std::copy(kept.allBlock.begin(), kept.allBlock.end(), allBlock.begin());
        lastBackupPath_ = pending_.backup.path;
        controller_.WriteLog(QStringLiteral("Settings backup : %1").arg(lastBackupPath_), false);
        return true;
    }
    SettingsBackup backup;
    backup.serverAddress = address;
    backup.serverPort = port;
    backup.romVersion = reader_.RomVersion;
    const QDateTime now = QDateTime::currentDateTime();
    backup.saved = now.toOffsetFromUtc(now.offsetFromUtc());  // the file shows the offset
    // copy_n takes exactly the backup's block sizes from the spans, so each span must be at least
    // that long.
    std::copy_n(factoryBlock.begin(), backup.factoryBlock.size(), backup.factoryBlock.begin());
    std::copy_n(allBlock.begin(), backup.allBlock.size(), backup.allBlock.begin());
    if (!backups_.IsOpen()) {
        backups_ = FolderHandle::Open(BackupFolderOr(settings_.backup.folder), true);
    }
    const BackupFileResult written = WriteSettingsBackup(backups_, backup);
    // Until the write-back is verified, this backup is the one that counts.
    const QString unmarked = written.ok ? MarkPendingBackup(backups_, address, port, written.path) : written.error;
    if (!unmarked.isEmpty()) {
        // Without a copy the EEPROM is not re-initialised: the R/W keeps its settings.
        controller_.WriteLog(
            QCoreApplication::translate("kx4::LiveUpdateSteps", "R/Wの設定のバックアップを保存できません: %1")
                .arg(unmarked),
            true);
        return false;
    }
    lastBackupPath_ = written.path;
    controller_.WriteLog(QStringLiteral("Settings backup : %1").arg(lastBackupPath_), false);
    return true;
}

bool LiveUpdateSteps::RestoreReaderSettings()
{
    // Cleared first, so a run that never reached the backup reports no old path.
    lastBackupPath_.clear();
    SettingsCarryOver::Hooks hooks;
    hooks.gate = &gate_;
    // The carry-over reaches this backup step through the hook, and reaches the stop gate through
    // the same hooks.
    hooks.keepBackup = [this](std::span<std::uint8_t> factoryBlock, std::span<std::uint8_t> allBlock) {
        return KeepSettingsBackup(factoryBlock, allBlock);
    };
    SettingsCarryOver restore(controller_, settings_.run.fInitScanMode != 0, hooks);
    const bool restored = restore.Run();
    const QString& backupPath = lastBackupPath_;
    // A successful restore clears the pending mark and pending_, so the next update keeps a fresh
    // backup instead of reusing this one.
    if (restored) {
        ClearPendingBackup(backups_, reader_.LinkTarget.IPAddress, reader_.LinkTarget.ClientPort);
        pending_ = {};
    } else if (!backupPath.isEmpty()) {
        // The EEPROM may hold the new firmware's defaults now: say where the old settings are.
        controller_.WriteLog(
            QCoreApplication::translate("kx4::LiveUpdateSteps", "R/Wの設定のバックアップ: %1").arg(backupPath), true);
        controller_.WriteLog(
            QCoreApplication::translate("kx4::LiveUpdateSteps",
                                        "書き戻すには: ウィンドウのメニュー［ファイル］→［設定の書き戻し...］、"
                                        "またはコマンドライン: %1")
                .arg(PrintedCommandLine(SettingsRestoreArguments(RunOf(reader_, settings_), backupPath))),
            true);
    }
    return restored;
}

bool LiveUpdateSteps::WriteBackSettings(std::span<const std::uint8_t> factoryBlock,
                                        std::span<const std::uint8_t> allBlock)
{
    SettingsCarryOver::Hooks hooks;
    hooks.gate = &gate_;
    const bool restored =
        SettingsCarryOver(controller_, settings_.run.fInitScanMode != 0, hooks).WriteBack(factoryBlock, allBlock);
    if (restored) {
        // The R/W holds the settings the operator chose: no earlier backup waits any more.
        const FolderHandle folder = FolderHandle::Open(BackupFolderOr(settings_.backup.folder), false);
        ClearPendingBackup(folder, reader_.LinkTarget.IPAddress, reader_.LinkTarget.ClientPort);
    }
    return restored;
}

}  // namespace kx4
