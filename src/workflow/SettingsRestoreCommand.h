#pragma once

#include <QString>

namespace kx4 {

class ByteLink;
class LiveUpdateSteps;
class MainLog;
class OperatorPrompts;
struct ReaderState;

enum class RestoreResult {
    Restored,         // written back and read back equal: "SETTINGS RESTORE : OK"
    WriteBackFailed,  // "SETTINGS RESTORE : NG" (or the R/W did not answer)
    FileRefused,      // not a readable, undamaged backup; nothing was sent
    ReaderNotFound,   // the start-up check found no R/W to write to
    Busy,             // another exchange runs
};

// The typed outcome of a settings restore, for every front end.
struct RestoreOutcome {
    RestoreResult result = RestoreResult::WriteBackFailed;
    QString backupPath{};     // the backup file asked for
    QString serverAddress{};  // the device server the backup was taken through; empty unless the file was read
    int serverPort = 0;
    QString romVersion{};   // the ROM version the backup records
    qint64 durationMs = 0;  // from the command to its verdict

    bool Ok() const { return result == RestoreResult::Restored; }
};

// Puts a settings backup back into the R/W the start-up check found, with the
// restore's merge rule and read-back check (the maintenance command behind
// `kx4update-cli settings-restore` and the window's hidden settings menu).
class SettingsRestoreCommand {
public:
    SettingsRestoreCommand(ByteLink& link, LiveUpdateSteps& steps, ReaderState& reader, OperatorPrompts& prompts,
                           const MainLog& log)
        : link_(link), steps_(steps), reader_(reader), prompts_(prompts), log_(log)
    {
    }

    RestoreOutcome Run(const QString& backupPath);

private:
    RestoreResult Restore(const QString& backupPath, RestoreOutcome& outcome);
    // The R/W answers at its own speed, reconnecting once when it does not.
    bool ReaderAnswers();

    ByteLink& link_;
    LiveUpdateSteps& steps_;
    ReaderState& reader_;
    OperatorPrompts& prompts_;
    const MainLog& log_;
};

}  // namespace kx4
