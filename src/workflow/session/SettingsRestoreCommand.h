#pragma once

#include "LinkParameters.h"

#include <QString>

namespace kx4 {

class ByteLink;
class LiveUpdateSteps;
class SessionLog;
class OperatorPrompts;
struct BackupFileResult;
struct ReaderState;
struct SettingsBackup;

enum class RestoreResult {
    Restored,         // written back and read back equal: "SETTINGS RESTORE : OK"
    WriteBackFailed,  // "SETTINGS RESTORE : NG" (or the R/W did not answer)
    FileRefused,      // not a readable, undamaged backup; nothing was sent
    OtherDevice,      // taken through another device server than the R/W's; nothing was sent
    ReaderNotFound,   // the start-up check found no R/W to write to
    Busy,             // another exchange runs
};

// The typed outcome of a settings restore, for every front end.
struct RestoreOutcome {
    RestoreResult result = RestoreResult::WriteBackFailed;
    QString backupPath{};     // the backup file asked for
    QString serverAddress{};  // the device server the backup was taken through; empty unless the file was read
    int serverPort = 0;
    QString romVersion{};     // the ROM version the backup records
    QString targetAddress{};  // the device server the R/W is reached through (for OtherDevice)
    int targetPort = 0;
    qint64 durationMs = 0;  // from the command to its verdict

    bool Ok() const { return result == RestoreResult::Restored; }
    // "ADDR:PORT" of the backup's device server and of the R/W's.
    QString BackupServer() const;
    QString TargetServer() const;
};

struct RestoreOptions {
    // A backup taken through another device server may be written into this R/W:
    // the operator said so (the command line's --any-device, the window's question).
    bool allowOtherDevice = false;
};

// Puts a settings backup back into the R/W the start-up check found, with the
// restore's merge rule and read-back check (the maintenance command behind
// `kx4update-cli settings-restore` and the window's hidden settings menu).
class SettingsRestoreCommand {
public:
    SettingsRestoreCommand(ByteLink& link, LiveUpdateSteps& steps, ReaderState& reader, OperatorPrompts& prompts,
                           const SessionLog& log)
        : link_(link), steps_(steps), reader_(reader), prompts_(prompts), log_(log)
    {
    }

    RestoreOutcome Run(const QString& backupPath, const RestoreOptions& options = {});
    // The file's checks alone, for the R/W behind `target`; nothing is sent. Restored
    // when the backup may be written back.
    RestoreOutcome Check(const QString& backupPath, const tagTCPIPPara& target, const RestoreOptions& options = {});

private:
    RestoreResult Restore(const QString& backupPath, const RestoreOptions& options, RestoreOutcome& outcome);
    // Reads the backup into `read` and `outcome`; false (and an error box) when it is not one.
    bool ReadBackup(const QString& backupPath, BackupFileResult& read, RestoreOutcome& outcome);
    // Restored when `backup` may go into the R/W behind `target`; names the target in `outcome`.
    static RestoreResult Allowed(const SettingsBackup& backup, const tagTCPIPPara& target,
                                 const RestoreOptions& options, RestoreOutcome& outcome);
    // The R/W answers at its own speed, reconnecting once when it does not.
    bool ReaderAnswers();

    ByteLink& link_;
    LiveUpdateSteps& steps_;
    ReaderState& reader_;
    OperatorPrompts& prompts_;
    const SessionLog& log_;
};

}  // namespace kx4
