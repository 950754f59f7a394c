#pragma once

#include "FirmwareAcceptance.h"
#include "LinkParameters.h"
#include "ReaderState.h"
#include "SpeedIndex.h"
#include "UpdateStep.h"

#include <QString>

#include <optional>

namespace kx4 {

// "detect", "entry", "id-check", ...: the names of the JSON events and the fleet's
// reports; empty for None.
QString UpdateStepName(UpdateStep step);

// Which step of an update failed; it selects the advice lines. The numbers are the
// failure codes of the JSON results and the fleet. Stopped is the code of an update
// the operator's stop ended: not a step's failure (the advice still follows the
// step it ended in).
// InUse: another client held the device server, nothing was sent.
enum class UpdateFailure : int { Other = 0, IdCode = 1, Erase = 2, Write = 3, Verify = 4, Stopped = 5, InUse = 6 };

// What became of the R/W's EEPROM settings in the last update.
enum class SettingsRestoreState {
    NotAttempted,  // the flash was not rewritten, or the update keeps no settings (fInit clear)
    Restored,      // written back and verified
    NotRestored,   // the flash was rewritten but the settings are not back (see the backup, if any)
};

// "restored", "not restored", "not attempted": the names the command line's results use.
QString SettingsRestoreStateName(SettingsRestoreState state);

// The R/W already runs the ROM version an update with --skip-if-version SKIPIFVERSION
// leaves alone; never when no version is given.
bool IsCurrentVersion(const QString& romVersion, const QString& skipIfVersion);

// The Update command's inputs.
struct UpdateOptions {
    // Write nothing when the R/W already runs this ROM version (as detected); empty: always write.
    QString skipIfVersion{};
};

enum class UpdateResult {
    Ok,            // written, restarted and (when kept) its settings back
    Ng,            // refused before anything was sent (failingStep Image/Backup), or a step failed
    Skipped,       // the R/W already runs the wanted ROM version; nothing was sent
    NotFound,      // the start-up check found no R/W (failingStep Detect)
    NotSupported,  // the start-up check found a R/W this tool may not update (failingStep Detect)
    Busy,          // refused: another exchange with the device runs
    InUse,         // another client (another PC's tool) holds the device server: nothing was sent
};

// The typed outcome of the Update command, for every front end: the window, the
// command line, its JSON result and the fleet read it; nothing here is read out of
// display texts or log lines.
struct UpdateOutcome {
    UpdateResult result = UpdateResult::Ng;
    UpdateFailure failure = UpdateFailure::Other;
    UpdateStep failingStep = UpdateStep::None;       // None unless NG, not found or not supported
    ImageRefusal imageRefusal = ImageRefusal::None;  // why the image was refused (failingStep Image)
    QString romVersionBefore{};                      // as the start-up check read it; empty when none was read
    QString romVersionAfter{};  // as the update read it back after the restart; empty when it did not
    SettingsRestoreState settings = SettingsRestoreState::NotAttempted;
    QString settingsBackupPath{};  // the backup the update kept before re-initialising the EEPROM; empty if none
    QString firmwareCopyPath{};    // the old firmware the update kept before the erase; empty if none
    bool stopRequested = false;    // a stop came while the update ran (perhaps held until it had finished)
    qint64 durationMs = 0;         // from the command to its verdict

    bool Ok() const { return result == UpdateResult::Ok; }
};

enum class DetectionResult {
    Found,         // a R/W this tool may update, or re-write mode (no search)
    NotFound,      // nothing answered
    NotSupported,  // a R/W answered that this tool may not update
    Cancelled,     // the operator cancelled the network settings, or stopped the search
    Busy,          // refused: another exchange with the device runs
    InUse,         // another client holds the device server's link: left alone, nothing written
};

// The typed outcome of the start-up check. The reader state keeps the same for the
// Update command.
struct DetectionOutcome {
    DetectionResult result = DetectionResult::NotFound;
    QString romVersion{};  // empty when none was read
    QString modelName{};   // empty when none was read
    SpeedIndex speed = SpeedIndex::Bps9600;
    bool rewrite = false;  // re-write mode: no search, straight to the boot program
    tagTCPIPPara target{};
    NotFoundCause cause = NotFoundCause::NoAnswer;  // for NotFound
    QString linkFailure{};                          // the socket's reason, when the link could not be had

    bool Found() const { return result == DetectionResult::Found; }
};

}  // namespace kx4
