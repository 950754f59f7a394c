/*
 * Turns the window's site-run request into the fleet runner's setup, and names the run's log
 * folder and report file. Each child's command line is built by the same argument builders the
 * printed commands use. SiteRunSetup captures a copy of the request in the childArguments lambda,
 * so each target's arguments are made later from that copy.
 */
#include "SiteRun.h"

#include "PrintedCommand.h"

#include <QDir>

namespace kx4 {
namespace {

QString Stamp(const QDateTime& at)
{
    // Milliseconds are part of the stamp, so two runs started within the same second still get
    // different folder and report names.
    return at.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

}  // namespace

QStringList SiteChildArguments(const SiteRunRequest& request, const FleetTarget& target, const QString& logFile)
{
    PrintedRun run{.host = target.address, .port = target.port, .settings = request.settings, .imageFile = {}};
    // Only when more than one child runs at once; a single child keeps the configured local port.
    if (request.jobs > 1) {
        run.settings.network.udpLocalPort = 0;
    }
    QStringList arguments;
    switch (request.job) {
        case SiteJob::Survey:
            arguments = DetectArguments(run);
            break;
        case SiteJob::Update:
        case SiteJob::Rewrite:
            run.imageFile = request.imageFile;
            arguments = UpdateArguments(run, request.job == SiteJob::Rewrite);
            break;
    }
    return arguments + QStringList{QStringLiteral("--json"), QStringLiteral("--log"), logFile};
}

FleetRunSetup SiteRunSetup(const SiteRunRequest& request)
{
    FleetRunSetup setup;
    setup.program = request.program;
    setup.childArguments = [request](const FleetTarget& target, const QString& logFile) {
        return SiteChildArguments(request, target, logFile);
    };
    setup.jobs = request.jobs;
    setup.logDir = request.logDir;
    setup.detectOnly = request.job == SiteJob::Survey;
    setup.reportFile = request.reportFile;
    setup.info.jobs = request.jobs;
    setup.info.logDir = request.logDir;
    setup.info.imageSource = request.imageFile.isEmpty() ? QStringLiteral("built-in") : request.imageFile;
    setup.info.started = QDateTime::currentDateTime();
    return setup;
}

QString SiteLogDir(const QString& backupFolder, const QDateTime& at)
{
    return QDir(backupFolder).filePath(QStringLiteral("KX4-site-logs_") + Stamp(at));
}

QString SiteReportFile(const QString& backupFolder, const QDateTime& at)
{
    return QDir(backupFolder).filePath(QStringLiteral("KX4-site_%1.json").arg(Stamp(at)));
}

}  // namespace kx4
