// kx4update-cli: the whole job for scripts, service technicians and CI, with the
// texts of the window's log pane on stdout.
#include "CliOptions.h"
#include "EmbeddedResources.h"
#include "FixedTargetPrompts.h"
#include "InterruptWatcher.h"
#include "TerminalSurfaces.h"
#include "ToolSession.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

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

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int RunSession(const CliOptions& options)
{
    ProgressLine progress(options.command == Command::Update && ::isatty(::fileno(stderr)) != 0);
    TerminalLogPane log(progress);
    TerminalPrompts prompts(progress);
    FixedTargetPrompts detection(options.host, options.port);  // --host/--port replace the dialog
    TerminalUpdateView view(progress);
    ToolSession session(options.settings, {&log, &prompts, &detection, &view});
    InterruptWatcher interrupt([&session] { session.Cancel(); });

    try {
        session.LoadEmbeddedImage();
    } catch (const ResourceError& e) {
        prompts.ShowError(QString::fromLocal8Bit(e.what()));
        return kExitImageFailed;
    }

    if (options.command == Command::Image) {
        const bool loaded = session.LoadDroppedFile(options.imageFile);
        log.AppendLine(
            QStringLiteral("CRC: %1").arg(session.Image().ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper());
        return loaded ? kExitOk : kExitImageFailed;
    }
    if (!options.imageFile.isEmpty() && !session.LoadDroppedFile(options.imageFile)) {
        return kExitImageFailed;
    }

    session.Reader().RewriteMode = options.rewrite ? 1 : 0;
    session.CheckReaderWriter();
    if (interrupt.Interrupted()) {
        return kExitInterrupted;
    }
    if (session.Reader().ReaderFound == 0) {
        return kExitReaderNotFound;
    }
    if (options.command == Command::Detect) {
        return kExitOk;
    }
    const bool ok = session.UpdateCommand();
    if (interrupt.Interrupted()) {
        return kExitInterrupted;
    }
    return ok ? kExitOk : kExitUpdateNg;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const ParseOutcome parsed = ParseArguments(QCoreApplication::arguments().mid(1));
    if (!parsed.ok) {
        Print(stderr, QStringLiteral("kx4update-cli: ") + parsed.error + QLatin1Char('\n') + UsageText());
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
