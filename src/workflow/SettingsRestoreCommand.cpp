/*
 * Puts a backup file back into the R/W. The file is read and checked first, then a found reader is
 * required, the restore is logged, and the R/W must answer a ROM-version query. Only then does
 * LiveUpdateSteps::WriteBackSettings write both blocks. Run times the whole of Restore and returns
 * the outcome it filled.
 */
#include "SettingsRestoreCommand.h"

#include "ByteLink.h"
#include "LiveUpdateSteps.h"
#include "MainLog.h"
#include "OperatorPrompts.h"
#include "ReaderState.h"
#include "RwCommands.h"
#include "SettingsBackup.h"

#include <QElapsedTimer>

namespace kx4 {

RestoreOutcome SettingsRestoreCommand::Run(const QString& backupPath)
{
    QElapsedTimer clock;
    clock.start();
    RestoreOutcome outcome{.backupPath = backupPath};
    outcome.result = Restore(backupPath, outcome);
    outcome.durationMs = clock.elapsed();
    return outcome;
}

// The file is checked before the reader, so a bad file gives FileRefused even when no R/W was
// found. The server and ROM fields are set as soon as the file has been read.
RestoreResult SettingsRestoreCommand::Restore(const QString& backupPath, RestoreOutcome& outcome)
{
    const BackupFileResult read = ReadSettingsBackup(backupPath);
    if (!read.ok) {
        prompts_.ShowError(read.error);
        return RestoreResult::FileRefused;
    }
    const SettingsBackup& backup = read.backup;
    outcome.serverAddress = backup.serverAddress;
    outcome.serverPort = backup.serverPort;
    outcome.romVersion = QString::fromLatin1(backup.romVersion);
    if (reader_.ReaderFound == 0) {
        prompts_.ShowError(reader_.LastMessage);
        return RestoreResult::ReaderNotFound;
    }
    link_.WriteLog(QStringLiteral("Settings backup : %1 (%2, ROM %3, %4)")
                       .arg(read.path, QStringLiteral("%1:%2").arg(backup.serverAddress).arg(backup.serverPort),
                            outcome.romVersion, backup.saved.toString(Qt::ISODate)),
                   false);
    if (!ReaderAnswers()) {
        log_.AddLog(QStringLiteral("NG : Get ROM Version"), true);
        return RestoreResult::WriteBackFailed;
    }
    const bool restored = steps_.WriteBackSettings(backup.factoryBlock, backup.allBlock);
    log_.AddLog(restored ? QStringLiteral("SETTINGS RESTORE : OK") : QStringLiteral("SETTINGS RESTORE : NG"), true);
    return restored ? RestoreResult::Restored : RestoreResult::WriteBackFailed;
}

// A closed link, or one that does not answer, is reopened at reader_.Speed and flushed before one
// more query.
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
