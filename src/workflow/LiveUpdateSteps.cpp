/*
 * Implements each update step by delegating to R/W commands, boot setup, the boot protocol and
 * flash operations built around one controller. setup_ and flash_ are given boot_, so boot_ must
 * be constructed before them. Beyond delegation, the class reconnects for the restart and copies
 * the ROM version into the reader state. It also reads out and saves the old firmware, and runs
 * the settings restore with a backup hook. Each of these steps logs where its copies went.
 */
#include "LiveUpdateSteps.h"

#include "ReaderSettingsRestore.h"
#include "SettingsBackup.h"
#include "TFlashWrRXCont.h"

#include <QDateTime>

#include <algorithm>

namespace kx4 {
namespace {

// Paths containing a space are wrapped in double quotes, so the printed command line keeps the
// path as one argument.
QString QuotedIfNeeded(const QString& path)
{
    return path.contains(QLatin1Char(' ')) ? QStringLiteral("\"%1\"").arg(path) : path;
}

}  // namespace

LiveUpdateSteps::LiveUpdateSteps(TFlashWrRXCont& controller, FirmwareImage& image, McuSettings& mcu,
                                 ReaderState& reader, UpdateView& view, const WindowSettings& settings,
                                 const QString& backupFolder, CancelGate& gate)
    : controller_(controller),
      reader_(reader),
      view_(view),
      settings_(settings),
      backupFolder_(backupFolder),
      gate_(gate),
      rw_(controller, controller.Keys()),
      boot_(controller, image),
      setup_(boot_, mcu, controller.Keys()),
      flash_(boot_)
{
}

bool LiveUpdateSteps::EnterBootMode()
{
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
    // A new connection is tried only when the link is closed or the restart over the open link
    // failed.
    if (controller_.IsLinkOpen() && flash_.RestartReader()) {
        return true;
    }
    // The boot program still waits at the speed the set-up chose, which the device
    // server keeps: a new connection reaches it after a cut, a reset or a stall.
    controller_.WriteLog(QStringLiteral("Restart: reconnecting"), false);
    // A zero from OpenLink means no connection. The step then fails without a second restart
    // attempt.
    if (controller_.OpenLink() == 0) {
        return false;
    }
    // Bytes already received are dropped so that the restart's reply is not read together with
    // earlier data.
    controller_.FlushRx();
    return flash_.RestartReader();
}

bool LiveUpdateSteps::QueryRomVersion(bool logResult)
{
    // The version reaches reader_ only after a non-zero answer.
    if (rw_.QueryRomVersion(logResult) == 0) {
        return false;
    }
    reader_.RomVersion = rw_.RomVersion;
    return true;
}

bool LiveUpdateSteps::PrepareBackupFolder()
{
    // An empty error string means BackupFolderOr(backupFolder_) proved writable. Any text is
    // logged forced and fails the step.
    const QString error = ProveWritableFolder(BackupFolderOr(backupFolder_));
    if (!error.isEmpty()) {
        controller_.WriteLog(QStringLiteral("R/Wの設定のバックアップを保存できません: %1").arg(error), true);
    }
    return error.isEmpty();
}

FlashReadResult LiveUpdateSteps::ReadUserArea(const std::function<bool()>& stopRequested)
{
    return flash_.ReadUserArea(&view_, stopRequested);
}

FirmwareCopyOrigin LiveUpdateSteps::CopyOrigin() const
{
    const QDateTime now = QDateTime::currentDateTime();
    // The link target and ROM version record where the copy came from. The time is local time
    // fixed to its current UTC offset.
    return {.serverAddress = reader_.LinkTarget.IPAddress,
            .serverPort = reader_.LinkTarget.ClientPort,
            .romVersion = reader_.RomVersion,
            .read = now.toOffsetFromUtc(now.offsetFromUtc())};  // the header shows the offset
}

bool LiveUpdateSteps::KeepOldFirmware()
{
    // The path is cleared first, so a failed step leaves no path from an earlier copy.
    lastFirmwareCopyPath_.clear();
    // A held stop ends the read between units, the link still usable for the restart.
    const FlashReadResult read = ReadUserArea([this] { return gate_.Pending(); });
    if (!read.Ok()) {
        // Only a Failed outcome logs an address. Any other outcome that is not OK, such as a stop,
        // returns false quietly.
        if (read.outcome == FlashReadOutcome::Failed) {
            // The address is upper-case hex without a prefix; for example, 4096 gives "1000".
            const QString address = QString::number(read.failedAddress, 16).toUpper();
            controller_.WriteLog(QStringLiteral("R/Wのファームウェアを読み出せません (アドレス %1)").arg(address),
                                 true);
        }
        return false;
    }
    const FileWriteResult written = KeepFirmwareCopy(BackupFolderOr(backupFolder_), CopyOrigin(), read);
    if (!written.ok) {
        controller_.WriteLog(QStringLiteral("R/Wのファームウェアを保存できません: %1").arg(written.error), true);
        return false;
    }
    // The path is kept only after the file was written, and the follow-up line lists both ways to
    // write it back, using the target's address and port.
    lastFirmwareCopyPath_ = written.path;
    controller_.WriteLog(QStringLiteral("元のファームウェア: %1").arg(written.path), true);
    controller_.WriteLog(QStringLiteral("書き戻すには: ウィンドウにこのファイルをドロップして［アップデート］、"
                                        "またはコマンドライン: kx4update-cli update --host %1 --port %2 --image %3")
                             .arg(reader_.LinkTarget.IPAddress)
                             .arg(reader_.LinkTarget.ClientPort)
                             .arg(QuotedIfNeeded(written.path)),
                         true);
    return true;
}

bool LiveUpdateSteps::RestoreReaderSettings()
{
    // The hook writes through this reference, so after Run a non-empty lastBackupPath_ shows that
    // a backup was saved.
    QString& backupPath = lastBackupPath_;
    backupPath.clear();
    ReaderSettingsRestore::Hooks hooks;
    hooks.gate = &gate_;
    // The hook captures by reference and runs during restore.Run() while this frame is alive.
    // Returning false refuses the re-initialisation.
    hooks.keepBackup = [&](std::span<const std::uint8_t> factoryBlock, std::span<const std::uint8_t> allBlock) {
        SettingsBackup backup;
        backup.serverAddress = reader_.LinkTarget.IPAddress;
        backup.serverPort = reader_.LinkTarget.ClientPort;
        backup.romVersion = reader_.RomVersion;
        const QDateTime now = QDateTime::currentDateTime();
        backup.saved = now.toOffsetFromUtc(now.offsetFromUtc());  // the file shows the offset
        // copy_n copies the full size of each backup array from the span, so each span must hold
        // at least that many bytes.
        std::copy_n(factoryBlock.begin(), backup.factoryBlock.size(), backup.factoryBlock.begin());
        std::copy_n(allBlock.begin(), backup.allBlock.size(), backup.allBlock.begin());
        const BackupFileResult written = WriteSettingsBackup(BackupFolderOr(backupFolder_), backup);
        if (!written.ok) {
            // Without a copy the EEPROM is not re-initialised: the R/W keeps its settings.
            controller_.WriteLog(QStringLiteral("R/Wの設定のバックアップを保存できません: %1").arg(written.error),
                                 true);
            return false;
        }
        backupPath = written.path;
        controller_.WriteLog(QStringLiteral("Settings backup : %1").arg(backupPath), false);
        return true;
    };
    ReaderSettingsRestore restore(controller_, settings_.fInitScanMode != 0, hooks);
    const bool restored = restore.Run();
    // The backup's location is repeated, forced, only when the restore failed after a backup was
    // saved. A failure before the backup adds nothing here.
    if (!restored && !backupPath.isEmpty()) {
        // The EEPROM may hold the new firmware's defaults now: say where the old settings are.
        controller_.WriteLog(QStringLiteral("R/Wの設定のバックアップ: %1").arg(backupPath), true);
        controller_.WriteLog(
            QStringLiteral("書き戻すには: ウィンドウのメニュー［ファイル］→［設定の書き戻し...］、"
                           "またはコマンドライン: kx4update-cli settings-restore --host %1 --port %2 --from %3")
                .arg(reader_.LinkTarget.IPAddress)
                .arg(reader_.LinkTarget.ClientPort)
                .arg(QuotedIfNeeded(backupPath)),
            true);
    }
    return restored;
}

bool LiveUpdateSteps::WriteBackSettings(std::span<const std::uint8_t> factoryBlock,
                                        std::span<const std::uint8_t> allBlock)
{
    ReaderSettingsRestore::Hooks hooks;
    hooks.gate = &gate_;
    // Writes the given blocks back with the same gate and scan-mode flag but no backup hook.
    return ReaderSettingsRestore(controller_, settings_.fInitScanMode != 0, hooks).WriteBack(factoryBlock, allBlock);
}

}  // namespace kx4
