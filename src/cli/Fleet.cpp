#include "Fleet.h"

#include "AbortConfirmation.h"
#include "CommandLineAdvice.h"
#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "FirmwareFileLoader.h"
#include "FirmwareImage.h"
#include "FleetRun.h"
#include "FleetStatus.h"
#include "InterruptWatcher.h"
#include "Inventory.h"
#include "NewFile.h"
#include "Print.h"
#include "RunLogFile.h"
#include "TargetsFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>

#include <unistd.h>
#include <cstdio>

namespace kx4::cli {
namespace {

// Each child binds a free local UDP port of its own when several run at once, so
// that none takes another's device-server replies; one at a time keeps the port.
QStringList LocalPortArguments(const CliOptions& options)
{
    if (options.fleet.jobs > 1) {
        return {QStringLiteral("--udp-local-port"), QStringLiteral("0")};
    }
    if (options.fleet.localPortGiven) {
        return {QStringLiteral("--udp-local-port"), QString::number(options.settings.network.LocalPort())};
    }
    return {};
}

// The targets that were running when the stop came (their children got it), or those
// that never started.
QString InterruptedNames(const QList<TargetRun>& runs, bool stopped)
{
    QStringList names;
    for (const TargetRun& run : runs) {
        if (stopped ? run.stopSent : run.result == TargetResult::NotStarted) {
            names << run.target.name;
        }
    }
    return names.join(QStringLiteral(", "));
}

// The image the children write, loaded here as each child loads it, for the report:
// its source and checksum (empty when the file does not load; the children refuse it).
void NoteImage(const CliOptions& options, FleetRunInfo& info)
{
    info.imageSource = options.imageFile.isEmpty() ? QStringLiteral("built-in") : options.imageFile;
    FirmwareImage image;
    image.SelectTargetDevice(options.settings.mcu.fCPUType, options.settings.mcu.fROMSize);
    image.ClearImage();
    const QByteArray raw = EmbeddedFirmwareImage();
    image.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(raw.constData()), static_cast<std::size_t>(raw.size())});
    if (!options.imageFile.isEmpty()) {
        FirmwareFileLoader loader(
            image, [](const QString&) {}, [](const QString&) {});
        if (loader.LoadFirmwareFile(options.imageFile).result != 1) {
            return;
        }
    }
    info.imageCrc = QStringLiteral("%1").arg(image.ImageChecksum(), 4, 16, QLatin1Char('0')).toUpper();
}

// --report and --log-dir before any traffic: a path the run could not write is the
// operator's to correct, not a R/W's failure. The problem, or empty.
QString OutputPathsProblem(const FleetOptions& fleet)
{
    if (!fleet.reportFile.isEmpty()) {
        if (const QString problem = OutputFileProblem(fleet.reportFile); !problem.isEmpty()) {
            return QStringLiteral("cannot write the report %1: %2").arg(fleet.reportFile, problem);
        }
    }
    if (!fleet.logDir.isEmpty()) {
        if (const QString problem = OutputFolderProblem(fleet.logDir); !problem.isEmpty()) {
            return QStringLiteral("cannot write logs into %1: %2").arg(fleet.logDir, problem);
        }
    }
    return {};
}

// The command that writes TARGET again from its boot program, with the fleet's options.
QString RewriteCommandLine(const FleetTarget& target, const QStringList& arguments)
{
    QStringList words{QStringLiteral("kx4update-cli"), QStringLiteral("update"), QStringLiteral("--rewrite"),
                      QStringLiteral("--host"),        target.address,           QStringLiteral("--port"),
                      QString::number(target.port)};
    for (const QString& argument : arguments) {
        // Only a R/W that still runs its firmware has an old firmware worth keeping.
        if (argument != QStringLiteral("--keep-old-firmware")) {
            words << ShellWord(argument);
        }
    }
    return words.join(QLatin1Char(' '));
}

}  // namespace

int RunFleet(const CliOptions& options)
{
    const FleetTargetList list = ReadFleetTargets(options.fleet.targetsFile);
    if (!list.error.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update-cli: ") + list.error + QLatin1Char('\n'));
        return kExitUsage;
    }
    if (const QString problem = OutputPathsProblem(options.fleet); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update-cli: ") + problem + QLatin1Char('\n'));
        return kExitUsage;
    }
    // The update options as given (an inventory's: those of its `detect`), after the
    // child's own "update --json --host ADDR --port PORT --log FILE".
    const QStringList arguments = options.fleet.childArguments + LocalPortArguments(options);
    const bool inventory = options.fleet.detectOnly;
    FleetRunSetup setup;
    setup.program = QCoreApplication::applicationFilePath();
    setup.childArguments = [&arguments, inventory](const FleetTarget& target, const QString& logFile) {
        // The child writes its log itself: a fleet that dies leaves every line the child
        // wrote, its verdict included.
        return QStringList{inventory ? QStringLiteral("detect") : QStringLiteral("update"),
                           QStringLiteral("--json"),
                           QStringLiteral("--host"),
                           target.address,
                           QStringLiteral("--port"),
                           QString::number(target.port),
                           QStringLiteral("--log"),
                           logFile} +
               arguments;
    };
    setup.jobs = options.fleet.jobs;
    setup.detectOnly = inventory;
    setup.skipIfVersion = options.skipIfVersion;
    setup.reportFile = options.fleet.reportFile;
    setup.logDir = MakeFleetLogDir(options.fleet.logDir);
    if (setup.logDir.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update-cli: cannot create the log folder %1\n").arg(options.fleet.logDir));
        return kExitUsage;
    }

    FleetRunInfo& info = setup.info;
    info.targetsFile = options.fleet.targetsFile;
    info.jobs = setup.jobs;
    info.logDir = setup.logDir;
    info.toolVersion = ProductVersion();
    info.started = QDateTime::currentDateTime();
    if (!inventory) {
        NoteImage(options, info);
    }

    FleetRun runner(list.targets, std::move(setup));
    FleetStatus status(runner.Runs(), ::isatty(STDOUT_FILENO) != 0);
    QObject::connect(&runner, &FleetRun::TargetStarted, &status, [&status] { status.Changed(); });
    QObject::connect(&runner, &FleetRun::TargetProgressed, &status, [&status] { status.Changed(); });
    QObject::connect(&runner, &FleetRun::TargetEnded, &status,
                     [&status, &runner](int index) { status.Completed(runner.Runs().at(index)); });
    // The children run in process groups of their own: the fleet decides for them. A
    // Ctrl-C at a terminal while one of them erases or writes first says what aborting
    // would leave behind; a second one stops them.
    AbortConfirmation confirmation(::isatty(STDIN_FILENO) != 0);
    InterruptWatcher interrupt([&](int signal) {
        const QList<FleetTarget> rewriting = runner.Rewriting();
        if (!confirmation.StopsNow(signal, !rewriting.isEmpty(), AbortConfirmation::Clock::now())) {
            QStringList ways;
            for (const FleetTarget& target : rewriting) {
                ways << RewriteCommandLine(target, arguments);
            }
            status.Notice(HalfWrittenWarning(ways.join(QStringLiteral(" ; "))));
            return;
        }
        runner.Interrupt();
    });
    QEventLoop loop;
    QObject::connect(&runner, &FleetRun::AllDone, &loop, &QEventLoop::quit);
    // The report is rewritten as the run goes; the last write's error is the one
    // reported, below.
    runner.Start();
    if (!runner.Done()) {
        loop.exec();
    }
    status.Finish();

    // An interrupted fleet has not done its job, even where each child it stopped finished.
    int exitCode = FleetSucceeded(runner.Runs()) && !runner.Interrupted() ? kExitOk : kExitUpdateNg;
    runner.Complete(exitCode);
    Print(stdout, QLatin1Char('\n') + (inventory ? InventoryTable(runner.Runs(), options.skipIfVersion) +
                                                       InventoryNotFoundHint(runner.Runs(), options)
                                                 : SummaryTable(runner.Runs(), options)));
    Print(stdout, QStringLiteral("logs: %1\n").arg(runner.Setup().logDir));
    const QString& reportFile = options.fleet.reportFile;
    if (!reportFile.isEmpty()) {
        const FileWriteResult written = runner.WriteReport();
        if (written.ok) {
            Print(stdout, QStringLiteral("report: %1\n").arg(reportFile));
        } else {
            Print(stderr,
                  QStringLiteral("kx4update-cli: cannot write the report %1: %2\n").arg(reportFile, written.error));
            exitCode = kExitUpdateNg;
        }
    }
    if (runner.Interrupted()) {
        const QString stopped = InterruptedNames(runner.Runs(), true);
        QString text = QStringLiteral("kx4update-cli: interrupted; stopped: %1")
                           .arg(stopped.isEmpty() ? QStringLiteral("none") : stopped);
        if (const QString waiting = InterruptedNames(runner.Runs(), false); !waiting.isEmpty()) {
            text += QStringLiteral("; not started: ") + waiting;
        }
        Print(stderr, text + QLatin1Char('\n'));
    }
    return exitCode;
}

}  // namespace kx4::cli
