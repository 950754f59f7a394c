// kx4update-cli: the whole job for scripts, service technicians and CI, with the
// texts of the window's log pane on stdout.
#include "AbortConfirmation.h"
#include "CliOptions.h"
#include "CommandLineAdvice.h"
#include "Discover.h"
#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "FirmwareCopy.h"
#include "Fleet.h"
#include "InterruptWatcher.h"
#include "JsonEvents.h"
#include "Print.h"
#include "RecordedSurfaces.h"
#include "RunLogFile.h"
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
    RunLogFile& file;        // --log: the time-stamped record of the run; closed without it
};

// The image the run writes, for the log file's head and the JSON result: where it came
// from and its checksum, empty when no image was loaded (a refused --image file).
void NoteImage(const CliOptions& options, ToolSession& session, RunRecord& record, bool loaded)
{
    record.imageSource = options.imageFile.isEmpty() ? QStringLiteral("built-in") : options.imageFile;
    record.imageCrc = loaded
                          ? QStringLiteral("%1").arg(session.Image().ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper()
                          : QString();
}

// The log file's head: the tool, the command and its target, the image.
QStringList LogHead(const RunRecord& record)
{
    return {QStringLiteral("kx4update-cli ") + ProductVersion(),
            QStringLiteral("%1 %2").arg(record.command, record.target),
            QStringLiteral("image: %1, %2")
                .arg(record.imageSource, record.imageCrc.isEmpty() ? QStringLiteral("not loaded")
                                                                   : QStringLiteral("CRC ") + record.imageCrc)};
}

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

// The device server the command names (--host, --port), the PC its TCP client.
tagTCPIPPara TargetOf(const CliOptions& options)
{
    return ClientTargetAt(options.host, options.port);
}

// A backup the command may not write: the workflow's error box for a file that is no
// backup, ours for one of another device server.
bool BackupRefused(const RestoreOutcome& outcome, OperatorPrompts& prompts)
{
    if (outcome.result == RestoreResult::OtherDevice) {
        prompts.ShowError(OtherDeviceBackupText(outcome.backupPath, outcome.serverAddress, outcome.serverPort,
                                                QStringLiteral("--any-device")));
    }
    return outcome.result == RestoreResult::FileRefused || outcome.result == RestoreResult::OtherDevice;
}

int RestoreSettings(ToolSession& session, const CliOptions& options, OperatorPrompts& prompts)
{
    const RestoreOutcome outcome = session.RestoreSettings(options.backupFile, {.allowOtherDevice = options.anyDevice});
    if (BackupRefused(outcome, prompts)) {
        return kExitImageFailed;
    }
    switch (outcome.result) {
        case RestoreResult::Restored:
            return kExitOk;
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
QString NotRestoredLine(const UpdateOutcome& update, const CliOptions& options)
{
    if (!update.settingsBackupPath.isEmpty()) {
        return QStringLiteral(
                   "kx4update-cli: the R/W's settings were not restored; "
                   "put them back with: %1\n")
            .arg(SettingsRestoreCommandLine(options, update.settingsBackupPath));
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
    const bool imageLoaded = options.imageFile.isEmpty() || session.LoadDroppedFile(options.imageFile);
    NoteImage(options, session, record, imageLoaded);
    ui.file.WriteHead(LogHead(record));
    if (!imageLoaded) {
        if (session.LastFileLoad().wrongExtension) {
            PrintRecorded(ui.file,
                          QStringLiteral("kx4update-cli: %1: not a .HEX or .MOT file\n").arg(options.imageFile));
        }
        return kExitImageFailed;
    }
    // A file that is not a backup, or one of another device server, is refused before
    // the device is touched.
    if (options.command == Command::SettingsRestore &&
        BackupRefused(
            session.CheckSettingsBackup(options.backupFile, TargetOf(options), {.allowOtherDevice = options.anyDevice}),
            ui.prompts)) {
        return kExitImageFailed;
    }

    if (options.command == Command::ReadFlash) {
        // Nothing is read, nor even searched for, that could not be kept.
        if (const QString problem = FirmwareFileTargetProblem(options.outFile); !problem.isEmpty()) {
            ui.prompts.ShowError(problem);
            record.readFlash =
                ReadFlashOutcome{.result = ReadFlashResult::FileRefused, .failingStep = UpdateStep::OutputFile};
            return ReadFlashExitCode(*record.readFlash);
        }
    }

    // A settings restore needs the R/W running its firmware: never in re-write mode.
    record.detection =
        session.Detect(TargetOf(options), options.command != Command::SettingsRestore && options.rewrite);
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
                PrintRecorded(ui.file, NotFoundHint(options));
            }
            return kExitReaderNotFound;
    }
    if (options.command == Command::Detect) {
        return kExitOk;
    }
    if (options.command == Command::SettingsRestore) {
        return RestoreSettings(session, options, ui.prompts);
    }
    if (options.command == Command::ReadFlash) {
        record.readFlash = session.ReadFlash({.outputPath = options.outFile});
        return ReadFlashExitCode(*record.readFlash);
    }
    const UpdateOutcome& update = session.Update({.skipIfVersion = options.skipIfVersion});
    record.update = update;
    if (ui.terminal && update.settings == SettingsRestoreState::NotRestored) {
        ui.progress.Erase();
        PrintRecorded(ui.file, NotRestoredLine(update, options));
    }
    return UpdateExitCode(update);
}

// The speed search's progress on the terminal's status line; no busy notices.
class SearchProgress final : public DetectionView {
public:
    explicit SearchProgress(ProgressLine& progress) : progress_(progress) {}
    void SpeedSearchTry(int number, int count, int bitRate) override
    {
        progress_.SetStatus(
            QCoreApplication::translate("kx4::cli::SearchProgress", "R/W検索中: %1 bit/s (%2/%3, 残り%4)")
                .arg(bitRate)
                .arg(number)
                .arg(count)
                .arg(count - number));
    }
    void SpeedSearchEnded() override { progress_.Finish(); }

private:
    ProgressLine& progress_;
};

int RunSession(const CliOptions& options, const Surfaces& ui, RunRecord& record)
{
    SearchProgress detection(ui.progress);
    ToolSession session(options.settings, {&ui.log, &ui.prompts, &detection, &ui.view});
    session.SetUpdateAdvice([&options](UpdateFailure failure) { return CommandLineAdvice(failure, options); });
    session.SetNotRestoredAdvice([&options](const QString& backupPath) {
        return NotRestoredAdviceLines(SettingsRestoreCommandLine(options, backupPath));
    });
    // SIGINT, SIGTERM, SIGHUP and SIGQUIT: one cancel. From the device's CRC check
    // to the end of the write-back of the R/W's settings nothing is cut short; the
    // stop follows once that has finished.
    // read-flash ends its read at once and restarts the R/W before it stops.
    // So does the update while it reads the old firmware (--keep-old-firmware).
    const auto deferredLine = [&options, &session] {
        return options.command == Command::ReadFlash || session.KeepingOldFirmware()
                   ? QStringLiteral("kx4update-cli: restarting the R/W, then stopping\n")
                   : QStringLiteral("kx4update-cli: finishing the write-back of the R/W's settings, then stopping\n");
    };
    // During the erase and the write a Ctrl-C at a terminal first says what aborting
    // would leave behind; a second one aborts.
    AbortConfirmation confirmation(::isatty(STDIN_FILENO) != 0);
    bool stopTaken = false;
    InterruptWatcher interrupt([&](int signal) {
        if (!confirmation.StopsNow(signal, session.Rewriting(), AbortConfirmation::Clock::now())) {
            ui.progress.Erase();
            PrintRecorded(ui.file, HalfWrittenWarning(RewriteCommandLine(options)));
            ui.progress.Redraw();
            return;
        }
        stopTaken = true;
        if (session.Cancel() == ToolSession::CancelOutcome::Deferred) {
            ui.progress.Erase();
            PrintRecorded(ui.file, deferredLine());
            ui.progress.Redraw();
        }
    });

    const int status = RunCommand(options, session, ui, record);
    if (stopTaken) {
        record.stopRequested = true;
        ui.progress.Erase();
        const std::optional<UpdateOutcome>& update = record.update;
        // Held over the restore window, the stop cut nothing: a failure there is the
        // update's own, NG as without a stop.
        if (update && update->result == UpdateResult::Ng && update->failure != UpdateFailure::Stopped) {
            PrintRecorded(ui.file, QStringLiteral("kx4update-cli: stopped after the update had ended NG\n"));
            return status;
        }
        PrintRecorded(ui.file, update && update->Ok()
                                   ? QStringLiteral("kx4update-cli: stopped after the update had finished OK\n")
                                   : QStringLiteral("kx4update-cli: interrupted\n"));
        return kExitInterrupted;
    }
    return status;
}

RunRecord NewRecord(const CliOptions& options)
{
    RunRecord record;
    record.command = CommandName(options.command);
    record.target = QStringLiteral("%1:%2").arg(options.host).arg(options.port);
    return record;
}

// --log FILE: created before anything is sent; a file that cannot be is a usage error.
bool OpenLogFile(const CliOptions& options, RunLogFile& file)
{
    if (options.logFile.isEmpty()) {
        return true;
    }
    QString error = OutputFileProblem(options.logFile);
    if (error.isEmpty()) {
        error = file.Open(options.logFile);
    }
    if (!error.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update-cli: cannot write the log %1: %2\n").arg(options.logFile, error));
        return false;
    }
    return true;
}

// The log file's last line: the run's result and exit code, as the JSON result names them.
void WriteLogFoot(RunLogFile& file, const QJsonObject& result)
{
    file.Append(QStringLiteral("kx4update-cli: result %1, exit code %2")
                    .arg(result.value(QStringLiteral("result")).toString())
                    .arg(result.value(QStringLiteral("exitCode")).toInt()));
}

int RunOnTerminal(const CliOptions& options)
{
    RunLogFile file;
    if (!OpenLogFile(options, file)) {
        return kExitUsage;
    }
    // The search's progress too, so every command that talks to a R/W draws on a terminal.
    ProgressLine progress(::isatty(::fileno(stderr)) != 0);
    TerminalLogPane terminalLog(progress);
    TerminalPrompts terminalPrompts(progress);
    RecordedLogPane log(terminalLog, file);
    RecordedPrompts prompts(terminalPrompts, file);
    TerminalUpdateView view(progress);
    RunRecord record = NewRecord(options);
    const int exitCode = RunSession(options, {log, prompts, view, progress, true, file}, record);
    WriteLogFoot(file, ResultEvent(record, exitCode, 0));
    return exitCode;
}

int RunWithJsonEvents(const CliOptions& options)
{
    RunLogFile file;
    if (!OpenLogFile(options, file)) {
        return kExitUsage;
    }
    JsonEventStream events;
    JsonLogPane jsonLog(events);
    JsonPrompts jsonPrompts(events);
    RecordedLogPane log(jsonLog, file);
    RecordedPrompts prompts(jsonPrompts, file);
    JsonUpdateView view(events);
    ProgressLine noProgress(false);
    RunRecord record = NewRecord(options);
    view.BeginStep(UpdateStep::Detect);
    const int exitCode = RunSession(options, {log, prompts, view, noProgress, false, file}, record);
    const QJsonObject result = ResultEvent(record, exitCode, events.ElapsedMs());
    WriteLogFoot(file, result);
    events.Write(result);
    return exitCode;
}

// --lang, else KX4_LANG, else Japanese; the run's settings carry it into the commands it prints.
QString ChooseLanguage(QCoreApplication& app, CliOptions& options)
{
    Language language = Language::Japanese;
    if (options.language) {
        language = *options.language;
    } else {
        const EnvironmentLanguage environment = LanguageFromEnvironment();
        if (!environment.error.isEmpty()) {
            return environment.error;
        }
        language = environment.language.value_or(Language::Japanese);
    }
    options.settings.language = language;
    if (!UseLanguage(app, language)) {
        return QStringLiteral("the English texts could not be loaded");
    }
    return {};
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
    CliOptions options = parsed.options;
    if (options.command != Command::Help && options.command != Command::Version) {
        if (const QString problem = ChooseLanguage(app, options); !problem.isEmpty()) {
            Print(stderr, UsageErrorLine(problem));
            return kExitUsage;
        }
    }
    switch (options.command) {
        case Command::Help:
            Print(stdout, options.helpFor == Command::Help ? UsageText() : CommandUsageText(options.helpFor));
            return kExitOk;
        case Command::Version:
            Print(stdout, QStringLiteral("kx4update-cli ") + ProductVersion() + QLatin1Char('\n'));
            return kExitOk;
        case Command::Fleet:
            return RunFleet(options);
        case Command::Discover:
            return RunDiscover(options);
        default:
            return options.json ? RunWithJsonEvents(options) : RunOnTerminal(options);
    }
}
