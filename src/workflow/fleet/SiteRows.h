#pragma once

#include "DeviceDiscovery.h"
#include "FleetResults.h"
#include "TargetsFile.h"

#include <QList>
#include <QString>

namespace kx4 {

class FirmwareImage;

// Where one device server of a site stands, as the site dialog lists it: found by the
// search, surveyed (which R/W, which ROM version), updated.
enum class SiteRowState {
    Found,         // it answered the search; not surveyed yet
    NeedsUpdate,   // its R/W runs another ROM version than the one asked for
    Current,       // its R/W runs the ROM version asked for
    NotFound,      // no R/W answered behind it
    NotSupported,  // a R/W this tool may not work on
    Busy,          // another client held the device server
    Pending,       // ticked for the running update; its turn has not come yet
    Running,       // its child runs (step and percent)
    Ok,
    Ng,           // with the failing step
    Stopped,      // the run was stopped while it ran
    NotStarted,   // the run was stopped before its turn
    SurveyFailed  // the survey's child ended without a verdict on the R/W
};

struct SiteRow {
    QString address;  // the device server, dotted
    int port = 0;     // its TCP port
    QString mac;
    QString serverFirmware;  // the device server's firmware version; empty when it gave none
    // What the survey read; empty before.
    QString romVersion;
    QString model;
    int readerSpeed = 0;
    bool checked = false;
    SiteRowState state = SiteRowState::Found;
    // Running: the step's name and its percent (-1: the step reports none). NG: the
    // failing step.
    QString step;
    int percent = -1;
    QString logFile;  // the last child's log
    // The flash was rewritten but the R/W's settings are not back: this backup holds them.
    QString settingsBackup;
    bool settingsNotRestored = false;

    FleetTarget Target() const;
    // A row whose R/W the survey found (the version box ticks among these).
    bool Surveyed() const { return state == SiteRowState::NeedsUpdate || state == SiteRowState::Current; }
};

// One row per device server that answered, in the order of the search's list (by
// address), each on `tcpPort`.
QList<SiteRow> RowsFromSearch(const DiscoveryResult& search, int tcpPort);

// The survey's result for one row: its R/W's ROM version, model and speed, and whether
// it runs `version` (empty: every found R/W needs the update).
void TakeSurvey(SiteRow& row, const TargetRun& run, const QString& version);

// Ticks every surveyed row whose R/W does not run `version` and clears every other
// tick; the state of each surveyed row follows. Returns how many are ticked.
int TickForVersion(QList<SiteRow>& rows, const QString& version);

// An update's child as it stands (running, ended) taken into its row.
void TakeUpdate(SiteRow& row, const TargetRun& run);

// The operator's word for a step of the update ("ライト", "イレース", ...); a name
// that is no step is given back as it is.
QString SiteStepTitle(const QString& stepName);
QString SiteStepTitle(UpdateStep step);

// What the table's state column says: "要更新", "最新", "ライト 42%", "NG (イレース)", ...
QString SiteStateText(const SiteRow& row);

// The line under the table after a survey or an update: how many ended how, with
// "中止" first when the operator stopped the run.
QString SiteSummary(const QList<TargetRun>& runs, bool detectOnly, bool interrupted);

// The ROM version an image carries in its version record ("ROMVER:" and nine
// characters); empty when it carries none.
QString ImageRomVersion(const FirmwareImage& image);

}  // namespace kx4
