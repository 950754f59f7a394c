#pragma once

#include "BootSession.h"
#include "FlashOperations.h"
#include "NewFile.h"
#include "UpdateStep.h"

#include <QString>

namespace kx4 {

class ByteLink;
class CancelGate;
class ExchangeLock;
class LiveUpdateSteps;
class SessionLog;
class OperatorPrompts;
class UpdateView;
struct ReaderState;
struct RunSettings;

// The read-flash command's inputs.
struct ReadFlashOptions {
    QString outputPath{};  // .mot: S-records, .hex: Intel HEX; replaced as a whole when it exists
};

enum class ReadFlashResult {
    Ok,            // read, written to the file, and the R/W answers its firmware again
    Ng,            // a step failed (failingStep); no file unless the read had completed
    FileRefused,   // the file cannot be written there; the R/W was not touched
    NotFound,      // the start-up check found no R/W
    NotSupported,  // the start-up check found a R/W this tool may not work on
    Busy,          // refused: another exchange with the device runs
};

// The typed outcome of the read-flash command, for every front end.
struct ReadFlashOutcome {
    ReadFlashResult result = ReadFlashResult::Ng;
    UpdateStep failingStep = UpdateStep::None;  // Entry, Setup, IdCheck, Read or Restart when NG
    FlashReadOutcome read = FlashReadOutcome::Failed;
    std::uint32_t failedAddress = 0;  // the unit the read could not complete (read Failed)
    QString romVersionBefore{};       // as the start-up check read it
    QString romVersionAfter{};        // as read back after the restart; empty when the R/W did not answer
    QString filePath{};               // the file written; empty when none was
    bool stopRequested = false;       // a stop came while it ran
    qint64 durationMs = 0;

    bool Ok() const { return result == ReadFlashResult::Ok; }
};

// Reads the firmware of the R/W the start-up check found into a file: program
// mode, the boot-mode opening with the ID code, the memory read of the whole user
// area, then the restart and the reconnection as after an update. The R/W's flash
// and EEPROM are not written. From the program-mode entry to the restart a stop is
// held: it ends the read at the next unit and the R/W is still restarted; it takes
// effect once the R/W runs its firmware again.
class FlashReadCommand {
public:
    struct Context {
        ByteLink& link;
        LiveUpdateSteps& steps;
        ReaderState& reader;
        ExchangeLock& exchange;
        OperatorPrompts& prompts;
        UpdateView& view;
        const SessionLog& log;
        const RunSettings& settings;
        CancelGate& gate;
    };

    explicit FlashReadCommand(const Context& context);

    ReadFlashOutcome Run(const ReadFlashOptions& options);

private:
    // The device part: opening, read, file, restart; true for OK.
    bool ReadAndRestart(const QString& path);
    // What the read gave: its file, or why there is none.
    void KeepRead(const QString& path, const FlashReadResult& read);
    // The restart and the ROM version of the R/W's firmware; true when it answers.
    bool RestartReader();
    void Report(bool ok);

    Context context_;
    BootSession session_;
    ReadFlashOutcome outcome_;
    // The output file's folder, opened before the read: the file goes there whatever
    // the folder's path points to by the time the read ends.
    FolderHandle outFolder_;
};

}  // namespace kx4
