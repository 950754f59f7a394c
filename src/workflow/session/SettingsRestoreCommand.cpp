/*
 * Writes a settings backup file back into the R/W that the start-up check found. Run times
 * Restore, which reads the file, requires a found R/W and checks through Allowed that the backup
 * belongs to the target's device server unless allowOtherDevice is set. It then makes sure the R/W
 * answers a ROM-version query and hands both stored blocks to WriteBackSettings. Check performs
 * only the file read and the device check against a given target, without touching the link.
 * ReadBackup shows the file's error and copies the backup's origin into the outcome.
 */
#include "SettingsRestoreCommand.h"

#include "ByteLink.h"
#include "LiveUpdateSteps.h"
#include "OperatorPrompts.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "SessionLog.h"
#include "SettingsBackup.h"

#include <QElapsedTimer>

namespace kx4 {

// "ADDR:PORT" of the device server the backup was taken through.
QString RestoreOutcome::BackupServer() const
{
    return QStringLiteral("%1:%2").arg(serverAddress).arg(serverPort);
}

QString RestoreOutcome::TargetServer() const
{
    return QStringLiteral("%1:%2").arg(targetAddress).arg(targetPort);
}

RestoreOutcome SettingsRestoreCommand::Run(const QString& backupPath, const RestoreOptions& options)
{
    QElapsedTimer clock;
    clock.start();
    // The path stays in the outcome even when the file cannot be read.
    RestoreOutcome outcome{.backupPath = backupPath};
    outcome.result = Restore(backupPath, options, outcome);
    outcome.durationMs = clock.elapsed();
    return outcome;
}

RestoreOutcome SettingsRestoreCommand::Check(const QString& backupPath, const tagTCPIPPara& target,
                                             const RestoreOptions& options)
{
    RestoreOutcome outcome{.backupPath = backupPath};
    BackupFileResult read;
    // Restored from Allowed only means the backup may go to that target; Check writes nothing.
    outcome.result = ReadBackup(backupPath, read, outcome) ? Allowed(read.backup, target, options, outcome)
                                                           : RestoreResult::FileRefused;
    return outcome;
}

bool SettingsRestoreCommand::ReadBackup(const QString& backupPath, BackupFileResult& read, RestoreOutcome& outcome)
{
    read = ReadSettingsBackup(backupPath);
    if (!read.ok) {
        prompts_.ShowError(read.error);
        return false;
    }
    outcome.serverAddress = read.backup.serverAddress;
    outcome.serverPort = read.backup.serverPort;
    outcome.romVersion = QString::fromLatin1(read.backup.romVersion);
    return true;
}

RestoreResult SettingsRestoreCommand::Allowed(const SettingsBackup& backup, const tagTCPIPPara& target,
                                              const RestoreOptions& options, RestoreOutcome& outcome)
{
    // The target is recorded before the comparison, so an OtherDevice outcome still names both
    // servers.
    outcome.targetAddress = target.IPAddress;
    outcome.targetPort = target.ClientPort;
    // Another R/W's settings (its own address, its own tuning) would pass every check
    // of the write-back: only the operator can say that they are meant for this one.
    if (!options.allowOtherDevice && !IsBackupOf(backup, target.IPAddress, target.ClientPort)) {
        return RestoreResult::OtherDevice;
    }
    // Restored serves here as "allowed". Restore goes on only on this value and returns any other
    // value unchanged.
    return RestoreResult::Restored;
}

RestoreResult SettingsRestoreCommand::Restore(const QString& backupPath, const RestoreOptions& options,
                                              RestoreOutcome& outcome)
{
    BackupFileResult read;
    if (!ReadBackup(backupPath, read, outcome)) {
        return RestoreResult::FileRefused;
    }
    // No R/W found: LastMessage holds the start-up check's reason.
    if (reader_.ReaderFound == 0) {
        prompts_.ShowError(reader_.LastMessage);
        return RestoreResult::ReaderNotFound;
    }
    if (const RestoreResult allowed = Allowed(read.backup, reader_.LinkTarget, options, outcome);
        allowed != RestoreResult::Restored) {
        return allowed;
    }
    const SettingsBackup& backup = read.backup;
    link_.WriteLog(QStringLiteral("Settings backup : %1 (%2, ROM %3, %4)")
                       .arg(read.path, outcome.BackupServer(), outcome.romVersion, backup.saved.toString(Qt::ISODate)),
                   false);
    if (!ReaderAnswers()) {
        log_.AddLog(QStringLiteral("NG : Get ROM Version"), true);
        return RestoreResult::WriteBackFailed;
    }
    const bool restored = steps_.WriteBackSettings(backup.factoryBlock, backup.allBlock);
    log_.AddLog(restored ? QStringLiteral("SETTINGS RESTORE : OK") : QStringLiteral("SETTINGS RESTORE : NG"), true);
    return restored ? RestoreResult::Restored : RestoreResult::WriteBackFailed;
}

bool SettingsRestoreCommand::ReaderAnswers()
{
    // An open link and a ROM-version answer show that the R/W already runs its firmware at the
    // current speed.
    if (link_.IsLinkOpen() && steps_.QueryRomVersion(false)) {
        return true;
    }
    // After a failed update the link may still run at the boot program's speed.
    link_.SetLinkSpeed(reader_.Speed);
    // The link is reopened at the speed the search found, and stale received bytes are flushed so
    // the second query reads a fresh answer.
    link_.OpenLink();
    link_.FlushRx();
    return steps_.QueryRomVersion(false);
}

}  // namespace kx4
