#include "Fleet.h"

#include "AbortConfirmation.h"
#include "EmbeddedResources.h"
#include "ExitCodes.h"
#include "FirmwareFileLoader.h"
#include "FirmwareImage.h"
#include "FleetRunner.h"
#include "FleetTargets.h"
#include "InterruptWatcher.h"
#include "Inventory.h"
#include "JsonEvents.h"
#include "NewFile.h"
#include "Print.h"
#include "RunLogFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>

#include <unistd.h>
#include <cstdio>

namespace kx4::cli {
namespace {

// kx4update-logs/<date-time>/, or the given folder; created here.
QString MakeLogDir(const QString& given)
{
    QString dir = given;
    if (dir.isEmpty()) {
        const QString base = QStringLiteral("kx4update-logs/") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        dir = base;
        for (int suffix = 2; QDir(dir).exists(); ++suffix) {
            dir = QStringLiteral("%1-%2").arg(base).arg(suffix);
        }
    }
    return QDir().mkpath(dir) ? dir : QString();
}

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

// Replaced as a whole; a symbolic link at `path` is replaced, never written through.
bool WriteReport(const QString& path, const QJsonObject& report, QString& error)
{
    const FileWriteResult written = WriteFileReplacing(path, QJsonDocument(report).toJson(QJsonDocument::Indented));
    error = written.error;
    return written.ok;
}

// The targets that were running when the stop came (their children got it), or those
// that never started.
QString InterruptedNames(const QList<TargetRun>& runs, bool stopped)
{
    QStringList names;
    for (const TargetRun& run : runs) {
        if (stopped ? run.stopSent : run.result == kResultNotStarted) {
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
    FleetChildSetup setup;
    setup.program = QCoreApplication::applicationFilePath();
    setup.arguments = options.fleet.childArguments + LocalPortArguments(options);
    setup.jobs = options.fleet.jobs;
    if (options.fleet.detectOnly) {
        setup.command = QStringLiteral("detect");
    }
    setup.logDir = MakeLogDir(options.fleet.logDir);
    if (setup.logDir.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update-cli: cannot create the log folder %1\n").arg(options.fleet.logDir));
        return kExitUsage;
    }

    FleetRunInfo info;
    info.targetsFile = options.fleet.targetsFile;
    info.jobs = setup.jobs;
    info.logDir = setup.logDir;
    info.toolVersion = ProductVersion();
    info.started = QDateTime::currentDateTime();
    if (!options.fleet.detectOnly) {
        NoteImage(options, info);
    }

    FleetRunner runner(list.targets, setup, ::isatty(STDOUT_FILENO) != 0);
    const bool inventory = options.fleet.detectOnly;
    const QString& reportFile = options.fleet.reportFile;
    const auto report = [&] {
        info.interrupted = runner.Interrupted();
        return inventory ? InventoryReportJson(info, runner.Runs(), options.skipIfVersion)
                         : ReportJson(info, runner.Runs());
    };
    // The report as the run stands, rewritten whole (a temporary file renamed over it)
    // each time a target starts, changes step or ends, so that a fleet that dies leaves
    // where each target stood. The last write's error is the one reported, below.
    const auto writeReport = [&] {
        if (!reportFile.isEmpty()) {
            QString error;
            WriteReport(reportFile, report(), error);
        }
    };
    // The children run in process groups of their own: the fleet decides for them. A
    // Ctrl-C at a terminal while one of them erases or writes first says what aborting
    // would leave behind; a second one stops them.
    AbortConfirmation confirmation(::isatty(STDIN_FILENO) != 0);
    InterruptWatcher interrupt([&](int signal) {
        const QList<FleetTarget> rewriting = runner.Rewriting();
        if (!confirmation.StopsNow(signal, !rewriting.isEmpty(), AbortConfirmation::Clock::now())) {
            QStringList ways;
            for (const FleetTarget& target : rewriting) {
                ways << runner.RewriteCommandLine(target);
            }
            runner.Status().Notice(HalfWrittenWarning(ways.join(QStringLiteral(" ; "))));
            return;
        }
        runner.Interrupt();
    });
    QEventLoop loop;
    QObject::connect(&runner, &FleetRunner::AllDone, &loop, &QEventLoop::quit);
    QObject::connect(&runner, &FleetRunner::StateChanged, &loop, writeReport);
    writeReport();
    runner.Start();
    if (!runner.Done()) {
        loop.exec();
    }
    runner.Status().Finish();

    info.finished = QDateTime::currentDateTime();
    info.interrupted = runner.Interrupted();
    info.complete = true;
    // An interrupted fleet has not done its job, even where each child it stopped finished.
    info.exitCode = FleetSucceeded(runner.Runs()) && !info.interrupted ? kExitOk : kExitUpdateNg;
    Print(stdout, QLatin1Char('\n') + (inventory ? InventoryTable(runner.Runs(), options.skipIfVersion) +
                                                       InventoryNotFoundHint(runner.Runs(), options)
                                                 : SummaryTable(runner.Runs(), options)));
    Print(stdout, QStringLiteral("logs: %1\n").arg(setup.logDir));
    if (!reportFile.isEmpty()) {
        QString error;
        if (WriteReport(reportFile, report(), error)) {
            Print(stdout, QStringLiteral("report: %1\n").arg(options.fleet.reportFile));
        } else {
            Print(
                stderr,
                QStringLiteral("kx4update-cli: cannot write the report %1: %2\n").arg(options.fleet.reportFile, error));
            info.exitCode = kExitUpdateNg;
        }
    }
    if (info.interrupted) {
        const QString stopped = InterruptedNames(runner.Runs(), true);
        QString text = QStringLiteral("kx4update-cli: interrupted; stopped: %1")
                           .arg(stopped.isEmpty() ? QStringLiteral("none") : stopped);
        if (const QString waiting = InterruptedNames(runner.Runs(), false); !waiting.isEmpty()) {
            text += QStringLiteral("; not started: ") + waiting;
        }
        Print(stderr, text + QLatin1Char('\n'));
    }
    return info.exitCode;
}

}  // namespace kx4::cli
