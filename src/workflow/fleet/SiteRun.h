#pragma once

#include "AppSettings.h"
#include "FleetRun.h"
#include "TargetsFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kx4 {

// What a site run does with each of its R/Ws.
enum class SiteJob {
    Survey,   // detects only: ROM version, model, speed; nothing is written
    Update,   // writes the image
    Rewrite,  // writes the image into a R/W that starts in its boot program (after a failed update)
};

// A site run as the window starts it: the children are the command-line program, their
// options made from the session's settings as every printed command makes them.
struct SiteRunRequest {
    SiteJob job = SiteJob::Survey;
    AppSettings settings{};
    QString program{};     // the command-line program each child runs
    QString imageFile{};   // Update, Rewrite: the image file; empty: the built-in firmware
    int jobs = 1;          // at most this many at once
    QString logDir{};      // created by the caller
    QString reportFile{};  // empty: none
};

// One child's arguments: the command for the target with the settings' options, its
// events as JSON on stdout and its own log file. Several at once each ask from a free
// local UDP port of their own, so that none takes another's replies.
QStringList SiteChildArguments(const SiteRunRequest& request, const FleetTarget& target, const QString& logFile);

// The runner's setup for the request.
FleetRunSetup SiteRunSetup(const SiteRunRequest& request);

// Where a site run keeps its record in the backups folder: the children's logs
// ("KX4-site-logs_YYYYMMDD-HHMMSS-zzz") and the report ("KX4-site_YYYYMMDD-HHMMSS-zzz.json").
QString SiteLogDir(const QString& backupFolder, const QDateTime& at);
QString SiteReportFile(const QString& backupFolder, const QDateTime& at);

}  // namespace kx4
