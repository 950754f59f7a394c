#pragma once

#include "FlashOperations.h"
#include "UpdateOutcome.h"
#include "UpdateStep.h"

#include <QString>

#include <functional>
#include <span>

namespace kx4 {

class ByteLink;
class SessionLog;
class UpdateSteps;
class UpdateView;
struct ReaderState;
struct RunSettings;

// What the rows of one boot-mode session work with.
struct BootRun {
    bool keepTop = true;         // fCpuProg: the top 16 KiB are spared and the device's CRC verifies
    bool primaryIdFirst = true;  // the ID code offered first
    // A stop waits for the restart: the reads end between units when it asks.
    std::function<bool()> stopRequested{};
    FlashReadResult read{};  // what the firmware read row read
};

// One row of the boot-mode step table: how the step shows (progress dialog,
// title, the padded name of its log line), what it does, what its failure means
// for the advice, and whether a stop ended it. The update and read-flash run
// different lists of these rows. The texts are the Japanese source texts of the
// context "kx4::BootSession", translated where a row is shown.
struct BootStep {
    UpdateStep step;
    const char* dialogText;
    const char* title;
    const char* logName;
    UpdateFailure failure;
    bool logsNg;      // the verification writes no NG line of its own
    bool flushFirst;  // the set-up starts from an empty receive ring
    bool rewrites;    // erases or writes the flash: a stop now leaves the R/W half-written
    bool (*run)(UpdateSteps& steps, BootRun& run);
    bool (*stopped)(const BootRun& run, bool ok);  // null: a stop shows as the step's failure
};

// The rows: the opening (set-up, ID code), the reads of the firmware the R/W holds,
// and the rewrite (erase, write, verification).
namespace boot_steps {
extern const BootStep kSetup;
extern const BootStep kIdCheck;
// Reads the user area and keeps it as a new file in the backups folder (before the erase).
extern const BootStep kKeepOldFirmware;
// Reads the user area into BootRun::read (read-flash writes it to its file afterwards).
extern const BootStep kReadFirmware;
extern const BootStep kErase;
extern const BootStep kWrite;
// Through the R/W's firmware the device's CRC decides; otherwise a full read-back.
extern const BootStep kVerify;
}  // namespace boot_steps

// What a command adds around each row it runs: `starting` after the row is shown
// and before it runs, `ended` once the row has ended on the view.
struct BootStepHooks {
    std::function<void(const BootStep& row)> starting{};
    std::function<void(const BootStep& row, bool ok, bool stopped)> ended{};
};

// One session with the R/W's boot program, as the update and read-flash run it:
// the program-mode entry through the R/W's firmware and the bit-rate matching
// speed, a list of step rows, then the restart (0x9D) and the reconnection at the
// R/W's own speed (in re-write mode the five speeds until one answers).
class BootSession {
public:
    struct Context {
        ByteLink& link;
        UpdateSteps& steps;
        ReaderState& reader;
        UpdateView& view;
        const SessionLog& log;
        const RunSettings& settings;
    };

    explicit BootSession(const Context& context) : context_(context) {}

    // A new session: nothing entered, nothing run.
    void Begin(BootRun run);

    // Into the boot program: the program-mode command through the R/W's firmware
    // when `throughFirmware` (not in re-write mode, nor without the firmware route),
    // the pause, then the bit-rate matching speed. False ("NG: SetProgMode") when
    // the R/W did not take the command.
    bool Enter(bool throughFirmware);
    // Runs the rows in order until one fails or a stop ends one; true when all ran.
    bool RunSteps(std::span<const BootStep* const> rows, const BootStepHooks& hooks = {});
    // Out of the boot program: the restart, the pause, the R/W's own speed. False
    // ("NG: Restart") when the boot program did not acknowledge the restart: the
    // R/W may still sit in it, and its answer to a firmware command would prove
    // nothing, so it is not asked.
    bool Leave();
    // The ROM version the R/W's firmware reports (into the reader state); false when
    // it does not answer ("NG : Get ROM Version" when `reportSilence`).
    bool QueryRomVersion(bool reportSilence);

    // The program-mode entry was accepted (or not needed): the R/W left its firmware.
    bool Entered() const { return entered_; }
    // The row that failed or that a stop ended; null when none did.
    const BootStep* FailedStep() const { return failed_; }
    // An erase or a write runs: a stop now leaves the R/W half-written.
    bool Rewriting() const { return rewriting_; }
    BootRun& Run() { return run_; }

private:
    void ReconnectAtReaderSpeed();

    Context context_;
    BootRun run_;
    bool entered_ = false;
    bool rewriting_ = false;
    const BootStep* failed_ = nullptr;
};

}  // namespace kx4
