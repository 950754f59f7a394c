// kx4update-cli: the whole job for scripts, service technicians and CI, with the
// texts of the window's log pane on stdout.
#include "CliOptions.h"
#include "EmbeddedResources.h"
#include "FixedTargetPrompts.h"
#include "InterruptWatcher.h"
#include "SettingsBackup.h"
#include "TerminalSurfaces.h"
#include "ToolSession.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace kx4;
using namespace kx4::cli;

enum ExitCode {
    kExitOk = 0,
    kExitUpdateNg = 1,
    kExitReaderNotFound = 2,
    kExitImageFailed = 3,
    kExitUsage = 64,
    kExitInterrupted = 130,
};

// The window's name: both front ends keep their settings backups in the same
// application-data folder.
const QString kApplicationName = QStringLiteral("kx4update");

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// `image FILE`: the load as a drop does it, then what the file put into the window.
int LoadImageFile(ToolSession& session, TerminalLogPane& log, const QString& path)
{
    const bool loaded = session.LoadDroppedFile(path);
    const FirmwareLoadResult& load = session.LastFileLoad();
    if (load.wrongExtension) {
        Print(stderr, QStringLiteral("kx4update-cli: %1: not a .HEX or .MOT file\n").arg(path));
    }
    // The checksum of a file that was refused or not read would be the old image's.
    if (load.wrongExtension || load.unreadable) {
        return kExitImageFailed;
    }
    if (loaded) {
        log.AppendLine(QStringLiteral("DATA: %1 bytes").arg(load.dataBytes));
    }
    log.AppendLine(
        QStringLiteral("CRC: %1").arg(session.Image().ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper());
    return loaded ? kExitOk : kExitImageFailed;
}

int RunCommand(const CliOptions& options, ToolSession& session, TerminalLogPane& log, TerminalPrompts& prompts)
{
    try {
        session.LoadEmbeddedImage();
    } catch (const ResourceError& e) {
        prompts.ShowError(QString::fromLocal8Bit(e.what()));
        return kExitImageFailed;
    }

    if (options.command == Command::Image) {
        return LoadImageFile(session, log, options.imageFile);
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
            prompts.ShowError(backup.error);
            return kExitImageFailed;
        }
    } else {
        session.Reader().RewriteMode = options.rewrite ? 1 : 0;
    }

    session.CheckReaderWriter();
    if (session.Cancelled()) {
        return kExitInterrupted;
    }
    if (session.Reader().ReaderFound == 0) {
        return kExitReaderNotFound;
    }
    switch (options.command) {
    case Command::Detect:
        return kExitOk;
    case Command::SettingsRestore:
        switch (session.RestoreSettingsFromBackup(options.backupFile)) {
        case SettingsRestoreOutcome::Restored:
            return kExitOk;
        case SettingsRestoreOutcome::FileRefused:
            return kExitImageFailed;
        case SettingsRestoreOutcome::ReaderNotFound:
            return kExitReaderNotFound;
        default:
            return kExitUpdateNg;
        }
    default:
        return session.UpdateCommand() ? kExitOk : kExitUpdateNg;
    }
}

int RunSession(const CliOptions& options)
{
    ProgressLine progress(options.command == Command::Update && ::isatty(::fileno(stderr)) != 0);
    TerminalLogPane log(progress);
    TerminalPrompts prompts(progress);
    FixedTargetPrompts detection(options.host, options.port);  // --host/--port replace the dialog
    TerminalUpdateView view(progress);
    ToolSession session(options.settings, {&log, &prompts, &detection, &view});
    // SIGINT, SIGTERM and SIGHUP: one cancel. The write-back of the R/W's settings
    // is not cut short; the stop follows once it has finished.
    InterruptWatcher interrupt([&session, &progress] {
        if (session.Cancel() == ToolSession::CancelOutcome::Deferred) {
            progress.Erase();
            Print(stderr, QStringLiteral("kx4update-cli: finishing the write-back of the R/W's settings, "
                                         "then stopping\n"));
            progress.Redraw();
        }
    });

    const int status = RunCommand(options, session, log, prompts);
    if (interrupt.Interrupted()) {
        progress.Erase();
        Print(stderr, QStringLiteral("kx4update-cli: interrupted\n"));
        return kExitInterrupted;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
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
    default:
        return RunSession(parsed.options);
    }
}
