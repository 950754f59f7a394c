// kx4update-cli: the whole job for scripts, service technicians and CI, with the
// texts of the window's log pane on stdout.
#include "CliOptions.h"
#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "FixedTargetPrompts.h"
#include "Fleet.h"
#include "InterruptWatcher.h"
#include "JsonEvents.h"
#include "RwCommands.h"
#include "TerminalSurfaces.h"
#include "ToolSession.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

namespace {

using namespace kx4;
using namespace kx4::cli;

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The operator's surfaces of one run: the terminal's or the JSON events'.
struct Surfaces {
    LogPane& log;
    OperatorPrompts& prompts;
    UpdateView& view;
};

int RunSession(const CliOptions& options, const Surfaces& ui, RunRecord& record)
{
    FixedTargetPrompts detection(options.host, options.port);  // --host/--port replace the dialog
    ToolSession session(options.settings, {&ui.log, &ui.prompts, &detection, &ui.view});
    InterruptWatcher interrupt([&session] { session.Cancel(); });

    try {
        session.LoadEmbeddedImage();
    } catch (const ResourceError& e) {
        ui.prompts.ShowError(QString::fromLocal8Bit(e.what()));
        return kExitImageFailed;
    }

    if (options.command == Command::Image) {
        const bool loaded = session.LoadDroppedFile(options.imageFile);
        ui.log.AppendLine(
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
    record.romBefore = FieldText(session.Reader().RomVersion);
    if (session.Reader().ReaderFound == 0) {
        record.notSupported = session.Reader().NotSupported;
        return kExitReaderNotFound;
    }
    if (options.command == Command::Detect) {
        return kExitOk;
    }
    if (!options.skipIfVersion.isEmpty() && record.romBefore == options.skipIfVersion) {
        session.Log().AddLog(QStringLiteral("SKIP: ROM Version %1 is current, nothing written").arg(record.romBefore),
                             true);
        record.skipped = true;
        return kExitOk;
    }
    // Only a ROM version the update reads back after the restart counts as the one after.
    session.Reader().RomVersion.clear();
    const bool ok = session.UpdateCommand();
    record.failureCode = session.FailureCode();
    record.romAfter = FieldText(session.Reader().RomVersion);
    if (interrupt.Interrupted()) {
        return kExitInterrupted;
    }
    return ok ? kExitOk : kExitUpdateNg;
}

int RunOnTerminal(const CliOptions& options)
{
    ProgressLine progress(options.command == Command::Update && ::isatty(::fileno(stderr)) != 0);
    TerminalLogPane log(progress);
    TerminalPrompts prompts(progress);
    TerminalUpdateView view(progress);
    RunRecord record;
    return RunSession(options, {log, prompts, view}, record);
}

int RunWithJsonEvents(const CliOptions& options)
{
    JsonEventStream events;
    JsonLogPane log(events);
    JsonPrompts prompts(events);
    JsonUpdateView view(events);
    RunRecord record;
    record.command = options.command == Command::Update ? QStringLiteral("update") : QStringLiteral("detect");
    record.target = QStringLiteral("%1:%2").arg(options.host).arg(options.port);
    view.BeginStep(QStringLiteral("detect"));
    const int exitCode = RunSession(options, {log, prompts, view}, record);
    events.Write(ResultEvent(record, exitCode, view.Step(), events.ElapsedMs()));
    return exitCode;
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
        case Command::Fleet:
            return RunFleet(parsed.options);
        default:
            return parsed.options.json ? RunWithJsonEvents(parsed.options) : RunOnTerminal(parsed.options);
    }
}
