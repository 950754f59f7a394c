#pragma once

#include "AppSettings.h"
#include "BootMenuCommands.h"
#include "CancelGate.h"
#include "DetectionView.h"
#include "DeviceServerSpeedControl.h"
#include "ExchangeLock.h"
#include "FirmwareAcceptance.h"
#include "FirmwareFileLoader.h"
#include "FirmwareImage.h"
#include "FlashReadCommand.h"
#include "LiveUpdateSteps.h"
#include "ParallelProbes.h"
#include "ReaderDetection.h"
#include "ReaderState.h"
#include "SessionLog.h"
#include "SettingsRestoreCommand.h"
#include "SiteSurvey.h"
#include "TFlashWrRXCont.h"
#include "UpdateSequence.h"
#include "UpdateView.h"

#include <QObject>

#include <utility>

namespace kx4 {

// The operator's surfaces a front end provides: the window with widgets, the
// command line with terminal output, tests with recorders.
struct OperatorSurfaces {
    LogPane* log = nullptr;
    OperatorPrompts* prompts = nullptr;
    DetectionView* detection = nullptr;  // null: the start-up check shows no busy notice nor progress
    UpdateView* view = nullptr;
};

// The one facade of the core for every front end: the commands, the reader's
// state, a busy signal while an exchange with the device runs, cancel and close.
// Put together in the order the program starts: settings, the controller with its
// log pane, the image in the MCU group's window, the display switches, the
// device-server control, then (LoadEmbeddedImage) the embedded firmware.
class ToolSession : public QObject {
    Q_OBJECT

public:
    ToolSession(const AppSettings& settings, const OperatorSurfaces& surfaces, QObject* parent = nullptr);
    ~ToolSession() override;
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // --- commands -------------------------------------------------------------
    // Copies the resource "HexData1" into the image and marks it loaded. Throws
    // ResourceError when the program lacks it.
    void LoadEmbeddedImage();
    // A file dropped on the window (or given with --image): loads it and logs
    // "OK: Read ROM Data" or "NG: Read ROM Data"; an unreadable file also shows an
    // error box with the reason. A file that puts no data into the window, or that
    // is not this R/W's firmware (see FirmwareAcceptance), is a failed load with an
    // error box of its own, and leaves no image to write. An Intel HEX file is laid
    // over the image as it was, so after one a line says how many bytes it wrote and
    // which image the rest of the window still holds. True when loaded. Refused
    // (false, nothing done) while an exchange runs.
    bool LoadDroppedFile(const QString& path);
    // What the last LoadDroppedFile found: refused by extension, unreadable, how many
    // data bytes the file put into the window.
    const FirmwareLoadResult& LastFileLoad() const { return lastLoad_; }
    // What the image holds: "内蔵ファームウェア", a file's name, or files laid over each other.
    const QString& ImageOrigin() const { return imageOrigin_; }
    // Why the last LoadDroppedFile refused a file it could read and parse.
    ImageRefusal LastFileRefusal() const { return lastFileRefusal_; }
    // The start-up check of the device server at `target` (the window asks its network
    // dialog first, the command line takes its options); `rewrite`, the re-write mode,
    // skips the search. Its verdict also stays in the reader state for the Update
    // command, with the target and the re-write mode. Refused (Busy, nothing done)
    // while another exchange with the device runs.
    DetectionOutcome Detect(const tagTCPIPPara& target, bool rewrite);
    // The Update command for the R/W the start-up check accepted (otherwise shows why
    // not). Refused (Busy, nothing done) while another exchange runs.
    const UpdateOutcome& Update(const UpdateOptions& options = {}) { return sequence_.Run(options); }
    // Reads the firmware of the R/W the start-up check accepted into a file (see
    // FlashReadCommand); the R/W runs its firmware again afterwards. Refused (Busy,
    // nothing done) while another exchange runs.
    ReadFlashOutcome ReadFlash(const ReadFlashOptions& options) { return flashRead_.Run(options); }
    // Device servers that answer the device-information query (UDP only: nothing is
    // written, the R/W link is not used), so it may run while the network dialog is
    // open. `stop` ends it early, as the session's own stop does; what answered so
    // far is listed.
    DiscoveryResult FindDeviceServers(const DeviceServerSearch& search, const CancelToken* stop = nullptr);
    // Which R/W sits behind a device server, nothing written (see ReaderProbe). The
    // reader state stays as it was. Refused (Busy) while another exchange runs.
    ReaderProbe ProbeDeviceServer(const ReaderProbeOptions& options);
    // The same for several device servers, at most `jobs` at once: one at a time over the
    // session's link and configuration endpoint, several each on a thread with a link and
    // free UDP ports of its own (see ProbeReadersInParallel). `done` gets each probe in the
    // order of `targets`; after the session's stop no further one starts (none given).
    // Refused (each Busy) while another exchange runs.
    void ProbeDeviceServers(const std::vector<ReaderProbeOptions>& targets, int jobs, const ProbeDone& done);
    // The last update's typed outcome.
    const UpdateOutcome& LastUpdate() const { return sequence_.Outcome(); }
    // A front end's own advice lines after an NG update (the window's by default).
    void SetUpdateAdvice(UpdateSequence::AdviceLines advice) { sequence_.SetAdvice(std::move(advice)); }
    // ... and after an update that left the R/W's settings not written back.
    void SetNotRestoredAdvice(UpdateSequence::NotRestoredAdvice advice)
    {
        sequence_.SetNotRestoredAdvice(std::move(advice));
    }
    // The hidden maintenance menus' commands.
    BootMenuCommands& Maintenance() { return maintenance_; }
    // Writes a settings backup (kept by an earlier update) back into the R/W the
    // start-up check found; the write-back is not cut short by a cancel. A backup
    // taken through another device server is written only with allowOtherDevice
    // (OtherDevice otherwise, nothing sent, no error box: the front end asks or says
    // so). Refused (Busy, nothing done) while another exchange runs.
    RestoreOutcome RestoreSettings(const QString& backupPath, const RestoreOptions& options = {});
    // The same checks of the file before anything is sent, for the R/W behind
    // `target`: FileRefused (with its error box) or OtherDevice, else Restored.
    RestoreOutcome CheckSettingsBackup(const QString& backupPath, const tagTCPIPPara& target,
                                       const RestoreOptions& options = {});
    // The folder the update keeps its settings backups in.
    QString BackupFolder() const;
    // The settings dialog was confirmed: the settings are taken, the MCU group goes
    // to the boot-mode set-up and the image's window, the display switches to the
    // controller (the image's bytes stay as they are).
    // Refused (false) while an exchange runs.
    bool ApplySettings(const AppSettings& settings);
    const AppSettings& Settings() const { return settings_; }

    // --- state ----------------------------------------------------------------
    // Read-only: the workflow alone changes it.
    const ReaderState& Reader() const { return reader_; }
    const FirmwareImage& Image() const { return image_; }
    const SessionLog& Log() const { return log_; }

    // --- busy, cancel, close ----------------------------------------------------
    bool Busy() const { return exchange_.Busy(); }
    enum class CancelOutcome {
        Stopping,  // every wait and pause ends now
        Deferred,  // the R/W's settings are being written back; the stop follows when that has finished
    };
    // Stops the running exchange: it fails through its normal path, its closing
    // steps run, and every later exchange fails at once. During the write-back of
    // the R/W's settings the stop waits until the write-back has finished.
    CancelOutcome Cancel() { return cancelGate_.Request() ? CancelOutcome::Deferred : CancelOutcome::Stopping; }
    // A stop has taken effect (not merely been deferred).
    bool Cancelled() const { return controller_.Cancelled(); }
    // The update erases or writes the R/W's flash: a stop now leaves it half-written.
    bool Rewriting() const { return sequence_.Rewriting(); }
    // The update reads the old firmware before the erase: a stop waits for the restart.
    bool KeepingOldFirmware() const { return sequence_.KeepingOldFirmware(); }
    // The program is closing: cancels a running exchange; CloseReady follows once
    // nothing runs any more (at once when idle).
    void RequestClose();

    // The core behind the facade, for tests and benchmarks; front ends use the
    // commands above.
    TFlashWrRXCont& Controller() { return controller_; }

signals:
    void BusyChanged(bool busy);
    void CloseReady();

private:
    void TakeSettings(const AppSettings& settings);

    AppSettings settings_;
    OperatorPrompts& prompts_;
    SessionLog log_;
    TFlashWrRXCont controller_;
    // The firmware to write: the embedded one or a file's, in the window of the MCU group's device.
    FirmwareImage image_;
    // The boot-mode set-up's copy of the MCU group (it adjusts the clock ratios it
    // sends); taken again from the settings whenever they are applied.
    McuSettings bootMcu_;
    CancelGate cancelGate_;
    DeviceServerSpeedControl speedControl_;
    ReaderState reader_;
    ExchangeLock exchange_;
    LiveUpdateSteps steps_;
    FirmwareAcceptance acceptance_;
    UpdateSequence sequence_;
    DetectionView nothingShown_;  // when the front end shows nothing of the start-up check
    ReaderDetection detection_;
    BootMenuCommands maintenance_;
    FirmwareFileLoader loader_;
    FirmwareLoadResult lastLoad_;
    QString imageOrigin_;
    ImageRefusal lastFileRefusal_ = ImageRefusal::None;
    SettingsRestoreCommand settingsRestore_;
    FlashReadCommand flashRead_;
    bool closeRequested_ = false;
};

}  // namespace kx4
