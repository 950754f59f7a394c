#include "Fleet.h"

#include "ExitCodes.h"
#include "FleetRunner.h"
#include "FleetTargets.h"
#include "InterruptWatcher.h"
#include "Inventory.h"
#include "JsonEvents.h"
#include "Print.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSaveFile>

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

bool WriteReport(const QString& path, const QJsonObject& report, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

QString InterruptedNames(const QList<TargetRun>& runs, const QString& result)
{
    QStringList names;
    for (const TargetRun& run : runs) {
        if (run.result == result) {
            names << run.target.name;
        }
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

int RunFleet(const CliOptions& options)
{
    const FleetTargetList list = ReadFleetTargets(options.fleet.targetsFile);
    if (!list.error.isEmpty()) {
        Print(stderr, QStringLiteral("kx4update-cli: ") + list.error + QLatin1Char('\n'));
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
    info.started = QDateTime::currentDateTime();

    FleetRunner runner(list.targets, setup, ::isatty(STDOUT_FILENO) != 0);
    InterruptWatcher interrupt([&runner] { runner.Interrupt(); });
    QEventLoop loop;
    QObject::connect(&runner, &FleetRunner::AllDone, &loop, &QEventLoop::quit);
    runner.Start();
    if (!runner.Done()) {
        loop.exec();
    }
    runner.Status().Finish();

    info.finished = QDateTime::currentDateTime();
    info.interrupted = runner.Interrupted();
    info.exitCode = FleetSucceeded(runner.Runs()) ? kExitOk : kExitUpdateNg;
    const bool inventory = options.fleet.detectOnly;
    Print(stdout, QLatin1Char('\n') + (inventory ? InventoryTable(runner.Runs(), options.skipIfVersion) +
                                                       InventoryNotFoundHint(runner.Runs(), options)
                                                 : SummaryTable(runner.Runs())));
    Print(stdout, QStringLiteral("logs: %1\n").arg(setup.logDir));
    if (!options.fleet.reportFile.isEmpty()) {
        QString error;
        const QJsonObject report = inventory ? InventoryReportJson(info, runner.Runs(), options.skipIfVersion)
                                             : ReportJson(info, runner.Runs());
        if (WriteReport(options.fleet.reportFile, report, error)) {
            Print(stdout, QStringLiteral("report: %1\n").arg(options.fleet.reportFile));
        } else {
            Print(
                stderr,
                QStringLiteral("kx4update-cli: cannot write the report %1: %2\n").arg(options.fleet.reportFile, error));
            info.exitCode = kExitUpdateNg;
        }
    }
    if (info.interrupted) {
        QString text = QStringLiteral("kx4update-cli: interrupted; stopped: %1")
                           .arg(InterruptedNames(runner.Runs(), kResultInterrupted));
        if (const QString waiting = InterruptedNames(runner.Runs(), kResultNotStarted); !waiting.isEmpty()) {
            text += QStringLiteral("; not started: ") + waiting;
        }
        Print(stderr, text + QLatin1Char('\n'));
    }
    return info.exitCode;
}

}  // namespace kx4::cli
