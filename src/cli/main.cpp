// kx4update-cli: the whole job for scripts, service technicians and CI, with the
// texts of the window's log pane on stdout.
#include "CliOptions.h"
#include "CommandLineAdvice.h"
#include "Discover.h"
#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "FixedTargetPrompts.h"
#include "Fleet.h"
#include "InterruptWatcher.h"
#include "JsonEvents.h"
#include "Print.h"
#include "RwCommands.h"
#include "SettingsBackup.h"
#include "TerminalSurfaces.h"
#include "ToolSession.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

namespace {

using namespace kx4;
using namespace kx4::cli;

// The window's name: both front ends keep their settings backups in the same
// application-data folder.
const QString kApplicationName = QStringLiteral("kx4update");

// The operator's surfaces of one run: the terminal's or the JSON events'.
struct Surfaces {
    LogPane& log;
    OperatorPrompts& prompts;
    UpdateView& view;
    ProgressLine& progress;  // disabled under JSON events
    bool terminal;           // false under JSON events, whose result event says it all
};

// `image FILE`: the load as a drop does it, then what the file put into the window.
int LoadImageFile(ToolSession& session, LogPane& log, const QString& path)
{
    const bool loaded = session.LoadDroppedFile(path);
    const FirmwareLoadResult& load = session.LastFileLoad();
    if (load.wrongExtension) {
        Print(stderr, QStringLiteral("kx4update-cli: %1: not a .HEX or .MOT file\n").arg(path));
    }
    // The checksum of a file that was refused or not read would not be the file's image.
    if (load.wrongExtension || load.unreadable || session.LastFileRefusal() != ImageRefusal::None) {
        return kExitImageFailed;
    }
    if (loaded) {
        log.AppendLine(QStringLiteral("DATA: %1 bytes").arg(load.dataBytes));
    }
    log.AppendLine(QStringLiteral("CRC: %1").arg(session.Image().ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper());
    return loaded ? kExitOk : kExitImageFailed;
}

int RestoreSettings(ToolSession& session, const QString& backupFile)
{
    switch (session.RestoreSettingsFromBackup(backupFile).result) {
        case RestoreResult::Restored:
            return kExitOk;
        case RestoreResult::FileRefused:
            return kExitImageFailed;
        case RestoreResult::ReaderNotFound:
            return kExitReaderNotFound;
        default:
            return kExitUpdateNg;
    }
}

// After "not found": a R/W in its boot program does not answer the search either.
QString NotFoundHint(const CliOptions& options)
{
    return QStringLiteral(
               "kx4update-cli: a R/W that a failed write left in its boot program is not found either; "
               "if that may be so, switch it off and on, then run: %1\n")
        .arg(RewriteCommandLine(options));
}

// The new firmware runs, the R/W's settings are not back: how to finish the job.
QString NotRestoredLine(const UpdateOutcome& update)
{
    if (!update.settingsBackupPath.isEmpty()) {
        return QStringLiteral(
                   "kx4update-cli: the R/W's settings were not restored; "
                   "put them back with settings-restore --from %1\n")
            .arg(update.settingsBackupPath);
    }
    return QStringLiteral(
        "kx4update-cli: the R/W's settings were not restored (its EEPROM was not re-initialised, "
        "no backup was needed); once it answers, run update again without --skip-if-version\n");
}

int RunCommand(const CliOptions& options, ToolSession& session, const Surfaces& ui, RunRecord& record)
{
    try {
        session.LoadEmbeddedImage();
    } catch (const ResourceError& e) {
        ui.prompts.ShowError(QString::fromLocal8Bit(e.what()));
        return kExitImageFailed;
    }

    if (options.command == Command::Image) {
        return LoadImageFile(session, ui.log, options.imageFile);
    }
    if (!options.imageFile.isEmpty() && !session.LoadDroppedFile(options.imageFile)) {
        if (session.LastFileLoad().wrongExtension) {
            Print(stderr, QStringLiteral("kx4update-cli: %1: not a .HEX or .MOT file\n").arg(options.imageFile));
        }
        return kExitImageFailed;
    }
    if (options.command == Command::SettingsRestore) {
        // A file that is not a backup is refused before the device is touched.
        const BackupFileResult backup = ReadSettingsBackup(options.backupFile);
        if (!backup.ok) {
            ui.prompts.ShowError(backup.error);
            return kExitImageFailed;
        }
        if (!options.anyDevice && !IsBackupOf(backup.backup, options.host, options.port)) {
            ui.prompts.ShowError(OtherDeviceBackupText(backup, QStringLiteral("--any-device")));
            return kExitImageFailed;
        }
    }

    DetectionOptions detect;
    if (options.command != Command::SettingsRestore) {
        detect.rewrite = options.rewrite;
    }
    record.detection = session.CheckReaderWriter(detect);
    switch (record.detection.result) {
        case DetectionResult::Found:
            break;
        case DetectionResult::Cancelled:
            return kExitInterrupted;
        case DetectionResult::InUse:
            return kExitInUse;
        default:
            if (ui.terminal && options.command == Command::Detect &&
                record.detection.result == DetectionResult::NotFound &&
                record.detection.cause == NotFoundCause::NoAnswer) {
                Print(stderr, NotFoundHint(options));
            }
            return kExitReaderNotFound;
    }
    if (options.command == Command::Detect) {
        return kExitOk;
    }
    if (options.command == Command::SettingsRestore) {
        return RestoreSettings(session, options.backupFile);
    }
    if (options.command == Command::ReadFlash) {
        record.readFlash = session.ReadFlash({.outputPath = options.outFile});
        return ReadFlashExitCode(*record.readFlash);
    }
    const UpdateOutcome& update = session.Update({.skipIfVersion = options.skipIfVersion});
    record.update = update;
    if (ui.terminal && update.settings == SettingsRestoreState::NotRestored) {
        ui.progress.Erase();
        Print(stderr, NotRestoredLine(update));
    }
    return UpdateExitCode(update);
}

int RunSession(const CliOptions& options, const Surfaces& ui, RunRecord& record)
{
    FixedTargetPrompts detection(options.host, options.port);  // --host/--port replace the dialog
    detection.onSpeedTry = [&ui](int number, int count, int bitRate) {
        ui.progress.SetStatus(QStringLiteral("R/W検索中: %1 bit/s (%2/%3, 残り%4)")
                                  .arg(bitRate)
                                  .arg(number)
                                  .arg(count)
                                  .arg(count - number));
    };
    detection.onSearchEnded = [&ui] { ui.progress.Finish(); };
    ToolSession session(options.settings, {&ui.log, &ui.prompts, &detection, &ui.view});
    session.SetUpdateAdvice([&options](UpdateFailure failure) { return CommandLineAdvice(failure, options); });
    // SIGINT, SIGTERM, SIGHUP and SIGQUIT: one cancel. From the verification's
    // success to the end of the write-back of the R/W's settings nothing is cut
    // short; the stop follows once that has finished.
    // read-flash ends its read at once and restarts the R/W before it stops.
    const QString deferredLine = options.command == Command::ReadFlash
                                     ? QStringLiteral("kx4update-cli: restarting the R/W, then stopping\n")
                                     : QStringLiteral(
                                           "kx4update-cli: finishing the write-back of the R/W's "
                                           "settings, then stopping\n");
    InterruptWatcher interrupt([&session, &ui, &deferredLine] {
        if (session.Cancel() == ToolSession::CancelOutcome::Deferred) {
            ui.progress.Erase();
            Print(stderr, deferredLine);
            ui.progress.Redraw();
        }
    });

    const int status = RunCommand(options, session, ui, record);
    if (interrupt.Interrupted()) {
        record.stopRequested = true;
        ui.progress.Erase();
        Print(stderr, record.update && record.update->Ok()
                          ? QStringLiteral("kx4update-cli: stopped after the update had finished OK\n")
                          : QStringLiteral("kx4update-cli: interrupted\n"));
        return kExitInterrupted;
    }
    return status;
}

int RunOnTerminal(const CliOptions& options)
{
    ProgressLine progress(::isatty(::fileno(stderr)) != 0);
    TerminalLogPane log(progress);
    TerminalPrompts prompts(progress);
    TerminalUpdateView view(progress);
    RunRecord record;
    return RunSession(options, {log, prompts, view, progress, true}, record);
}

int RunWithJsonEvents(const CliOptions& options)
{
    JsonEventStream events;
    JsonLogPane log(events);
    JsonPrompts prompts(events);
    JsonUpdateView view(events);
    ProgressLine noProgress(false);
    RunRecord record;
    record.command = options.command == Command::Update      ? QStringLiteral("update")
                     : options.command == Command::ReadFlash ? QStringLiteral("read-flash")
                                                             : QStringLiteral("detect");
    record.target = QStringLiteral("%1:%2").arg(options.host).arg(options.port);
    view.BeginStep(UpdateStep::Detect);
    const int exitCode = RunSession(options, {log, prompts, view, noProgress, false}, record);
    events.Write(ResultEvent(record, exitCode, events.ElapsedMs()));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before the first line of work: a stop that comes now is kept for the run.
    InterruptWatcher::CatchStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kApplicationName);
    const ParseOutcome parsed = ParseArguments(QCoreApplication::arguments().mid(1));
    if (!parsed.ok) {
        Print(stderr, UsageErrorLine(parsed.error));
        return kExitUsage;
    }
    switch (parsed.options.command) {
        case Command::Help:
            Print(stdout, UsageText());
            return kExitOk;
        case Command::Version:
            Print(stdout, QStringLiteral("kx4update-cli ") + ProductVersion() + QLatin1Char('\n'));
            return kExitOk;
        case Command::Fleet:
            return RunFleet(parsed.options);
        case Command::Discover:
            return RunDiscover(parsed.options);
        default:
            return parsed.options.json ? RunWithJsonEvents(parsed.options) : RunOnTerminal(parsed.options);
    }
}
