#include "SettingsRestoreCommand.h"

#include "ByteLink.h"
#include "LiveUpdateSteps.h"
#include "MainLog.h"
#include "OperatorPrompts.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "SettingsBackup.h"

namespace kx4 {

SettingsRestoreOutcome SettingsRestoreCommand::Run(const QString& backupPath)
{
    const BackupFileResult read = ReadSettingsBackup(backupPath);
    if (!read.ok) {
        prompts_.ShowError(read.error);
        return SettingsRestoreOutcome::FileRefused;
    }
    if (reader_.ReaderFound == 0) {
        prompts_.ShowError(reader_.LastMessage);
        return SettingsRestoreOutcome::ReaderNotFound;
    }
    const SettingsBackup& backup = read.backup;
    link_.WriteLog(QStringLiteral("Settings backup : %1 (%2, ROM %3, %4)")
                       .arg(read.path, QStringLiteral("%1:%2").arg(backup.serverAddress).arg(backup.serverPort),
                            QString::fromLatin1(backup.romVersion), backup.saved.toString(Qt::ISODate)),
                   false);
    if (!ReaderAnswers()) {
        log_.AddLog(QStringLiteral("NG : Get ROM Version"), true);
        return SettingsRestoreOutcome::WriteBackFailed;
    }
    const bool restored = steps_.WriteBackSettings(backup.factoryBlock, backup.allBlock);
    log_.AddLog(restored ? QStringLiteral("SETTINGS RESTORE : OK") : QStringLiteral("SETTINGS RESTORE : NG"), true);
    return restored ? SettingsRestoreOutcome::Restored : SettingsRestoreOutcome::WriteBackFailed;
}

bool SettingsRestoreCommand::ReaderAnswers()
{
    if (link_.IsLinkOpen() && steps_.QueryRomVersion(false)) {
        return true;
    }
    // After a failed update the link may still run at the boot program's speed.
    link_.SetLinkSpeed(reader_.Speed);
    link_.OpenLink();
    link_.FlushRx();
    return steps_.QueryRomVersion(false);
}

}  // namespace kx4
