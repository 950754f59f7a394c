/*
 * Turns fleet children's results into the rows and texts of the site dialog. RowsFromSearch makes
 * one row per answering device server; TakeSurvey then reads each detect-only child's result into
 * its row; TickForVersion re-ticks the rows against a chosen version; and TakeUpdate follows each
 * update child while it runs and after it ends. SiteStepTitle, SiteStateText and SiteSummary give
 * the words the table and its summary line show, translated when called. ImageRomVersion reads the
 * version record from a firmware image, so that the version box can be filled from it.
 */
#include "SiteRows.h"

#include "FirmwareImage.h"
#include "RunResult.h"
#include "XPortProtocol.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <algorithm>
#include <array>
#include <string_view>

namespace kx4 {
namespace {

// A firmware's version record: this marker, then the nine characters of its ROM version.
constexpr std::string_view kVersionMarker = "ROMVER:";
constexpr std::size_t kRomVersionLength = 9;

// Titles are only marked for translation here; SiteStepTitle translates the matching one at lookup
// time. A step missing from this table, such as UpdateStep::None, gets an empty title.
constexpr std::array kStepTitles{
    std::pair{UpdateStep::Detect, QT_TRANSLATE_NOOP("kx4::SiteRows", "R/W確認")},
    std::pair{UpdateStep::Image, QT_TRANSLATE_NOOP("kx4::SiteRows", "ROMデータ")},
    std::pair{UpdateStep::Backup, QT_TRANSLATE_NOOP("kx4::SiteRows", "設定保存")},
    std::pair{UpdateStep::Entry, QT_TRANSLATE_NOOP("kx4::SiteRows", "プログラムモード")},
    std::pair{UpdateStep::Setup, QT_TRANSLATE_NOOP("kx4::SiteRows", "書込設定")},
    std::pair{UpdateStep::IdCheck, QT_TRANSLATE_NOOP("kx4::SiteRows", "ID照合")},
    std::pair{UpdateStep::Read, QT_TRANSLATE_NOOP("kx4::SiteRows", "読み出し")},
    std::pair{UpdateStep::Erase, QT_TRANSLATE_NOOP("kx4::SiteRows", "イレース")},
    std::pair{UpdateStep::Write, QT_TRANSLATE_NOOP("kx4::SiteRows", "ライト")},
    std::pair{UpdateStep::Verify, QT_TRANSLATE_NOOP("kx4::SiteRows", "ベリファイ")},
    std::pair{UpdateStep::Restart, QT_TRANSLATE_NOOP("kx4::SiteRows", "再起動")},
    std::pair{UpdateStep::OutputFile, QT_TRANSLATE_NOOP("kx4::SiteRows", "ファイル")},
};

// The summary's words for a result, in the order of TargetResult.
QString ResultWord(TargetResult result)
{
    // TargetResult::None falls through to the empty string; SiteSummary skips it anyway as still
    // running.
    switch (result) {
        case TargetResult::None:
            break;
        case TargetResult::Ok:
            return QStringLiteral("OK");
        case TargetResult::Found:
            return QCoreApplication::translate("kx4::SiteRows", "検出");
        case TargetResult::Ng:
            return QStringLiteral("NG");
        case TargetResult::NotFound:
            return QCoreApplication::translate("kx4::SiteRows", "見つからない");
        case TargetResult::NotSupported:
            return QCoreApplication::translate("kx4::SiteRows", "対象外");
        case TargetResult::Busy:
            return QCoreApplication::translate("kx4::SiteRows", "使用中");
        case TargetResult::Skipped:
            return QCoreApplication::translate("kx4::SiteRows", "最新");
        case TargetResult::Interrupted:
            return QCoreApplication::translate("kx4::SiteRows", "中止");
        case TargetResult::NotStarted:
            return QCoreApplication::translate("kx4::SiteRows", "未実行");
    }
    return {};
}

// The failing step of an ended child: its title, or how a child without a result ended.
QString FailingStepTitle(const TargetRun& run)
{
    // A failing step the child named wins; otherwise FailingStepText describes how the child
    // ended.
    if (run.failingStep != UpdateStep::None) {
        return SiteStepTitle(run.failingStep);
    }
    return FailingStepText(run);
}

// The states the version box decides between (an updated row counts with the version it runs now).
bool FollowsVersion(const SiteRow& row)
{
    // Ok is included so that a row already updated is ticked again if its version no longer
    // matches a newly chosen one.
    return row.state == SiteRowState::NeedsUpdate || row.state == SiteRowState::Current ||
           row.state == SiteRowState::Ok;
}

}  // namespace

// The target's name is the address and port joined by an underscore. Its line is 0 because the
// target comes from a row, not from a targets file.
FleetTarget SiteRow::Target() const
{
    return FleetTarget{
        .address = address, .port = port, .name = QStringLiteral("%1_%2").arg(address).arg(port), .line = 0};
}

QList<SiteRow> RowsFromSearch(const DiscoveryResult& search, int tcpPort)
{
    QList<SiteRow> rows;
    for (const DiscoveredServer& server : search.servers) {
        SiteRow row;
        // QHostAddress gives the dotted text form used to build the target name.
        row.address = QHostAddress(server.address).toString();
        row.port = tcpPort;
        row.mac = xport::MacText(server.info);
        // A device server that reports no firmware version leaves the field empty rather than
        // failing.
        row.serverFirmware = xport::FirmwareVersionText(server.info).value_or(QString());
        rows.append(row);
    }
    return rows;
}

void TakeSurvey(SiteRow& row, const TargetRun& run, const QString& version)
{
    row.logFile = run.logFile;
    // Every survey first clears the tick; only a found R/W that needs the update is ticked again.
    row.checked = false;
    switch (run.result) {
        case TargetResult::Found:
        case TargetResult::Ok:
            // Found (inventory) and Ok are treated alike: both mean the child read the R/W's ROM
            // version, model and speed.
            row.romVersion = run.romBefore;
            row.model = run.modelName.trimmed();
            row.readerSpeed = run.readerSpeed;
            row.state = IsCurrentVersion(row.romVersion, version) ? SiteRowState::Current : SiteRowState::NeedsUpdate;
            row.checked = row.state == SiteRowState::NeedsUpdate;
            return;
        case TargetResult::NotFound:
            row.state = SiteRowState::NotFound;
            return;
        case TargetResult::NotSupported:
            // The model is kept for an unsupported R/W so that the operator can see what was found
            // there.
            row.model = run.modelName.trimmed();
            row.state = SiteRowState::NotSupported;
            return;
        case TargetResult::Busy:
            row.state = SiteRowState::Busy;
            return;
        case TargetResult::None:
        case TargetResult::Interrupted:
        case TargetResult::NotStarted:
            // A child that was stopped or never ran leaves the row as just found, so it can be
            // surveyed again. Its earlier ROM version and model are left as they were.
            row.state = SiteRowState::Found;  // not surveyed
            return;
        case TargetResult::Ng:
        case TargetResult::Skipped:
            // Skipped cannot be a survey's verdict, so it counts as a failed survey, like NG.
            row.state = SiteRowState::SurveyFailed;
            return;
    }
}

int TickForVersion(QList<SiteRow>& rows, const QString& version)
{
    int ticked = 0;
    for (SiteRow& row : rows) {
        // All ticks are cleared first, so rows outside the three version states (NG, busy, ...)
        // end up unticked.
        row.checked = false;
        if (!FollowsVersion(row)) {
            continue;
        }
        const bool current = IsCurrentVersion(row.romVersion, version);
        // An updated row keeps its Ok state; only its tick follows the version. For example, with
        // rows NeedsUpdate, Current and Ok, where only the first runs another version, the result
        // is 1.
        if (row.state != SiteRowState::Ok) {
            row.state = current ? SiteRowState::Current : SiteRowState::NeedsUpdate;
        }
        row.checked = !current;
        ticked += row.checked ? 1 : 0;
    }
    return ticked;
}

void TakeUpdate(SiteRow& row, const TargetRun& run)
{
    // A row not yet started keeps its survey log. NotStarted means the run was stopped before its
    // turn; otherwise it is still waiting.
    if (!run.started) {
        row.state = run.result == TargetResult::NotStarted ? SiteRowState::NotStarted : SiteRowState::Pending;
        return;
    }
    row.logFile = run.logFile;
    if (run.result == TargetResult::None) {
        row.state = SiteRowState::Running;
        row.step = run.step;
        // A percent of -1 means no progress event has come for this step, so the state text shows
        // the step title alone.
        row.percent = run.progressSeen ? run.percent : -1;
        return;
    }
    // Once the child has ended, the running step, the percent and the tick are dropped before the
    // result is shown.
    row.step.clear();
    row.percent = -1;
    row.checked = false;
    row.settingsNotRestored = SettingsNotRestored(run);
    row.settingsBackup = run.settingsBackup;
    switch (run.result) {
        case TargetResult::Ok:
        case TargetResult::Found:
            row.state = SiteRowState::Ok;
            if (!run.romAfter.isEmpty()) {
                // Without a ROM version after the write, the row keeps the version the survey
                // read.
                row.romVersion = run.romAfter;
            }
            return;
        case TargetResult::Skipped:
            // Skipped means the R/W already runs the wanted version, so the row shows as current.
            row.state = SiteRowState::Current;
            return;
        case TargetResult::NotFound:
            row.state = SiteRowState::NotFound;
            return;
        case TargetResult::NotSupported:
            row.state = SiteRowState::NotSupported;
            return;
        case TargetResult::Busy:
            row.state = SiteRowState::Busy;
            return;
        case TargetResult::Interrupted:
            row.state = SiteRowState::Stopped;
            // The step shown for a stopped row is the one it was in when stopped, if the child
            // named it.
            row.step = run.failingStep != UpdateStep::None ? SiteStepTitle(run.failingStep) : QString();
            return;
        case TargetResult::NotStarted:
            row.state = SiteRowState::NotStarted;
            // The row stays ticked, so a later run picks up what this one never started.
            row.checked = true;  // still to do
            return;
        case TargetResult::None:
        case TargetResult::Ng:
            row.state = SiteRowState::Ng;
            row.step = FailingStepTitle(run);
            return;
    }
}

QString SiteStepTitle(UpdateStep step)
{
    const auto found =
        std::find_if(kStepTitles.begin(), kStepTitles.end(), [step](const auto& entry) { return entry.first == step; });
    // The lookup is a linear search, since the table holds twelve entries.
    return found == kStepTitles.end() ? QString() : QCoreApplication::translate("kx4::SiteRows", found->second);
}

QString SiteStepTitle(const QString& stepName)
{
    // Step names are first matched to known steps. A known name gets its translated title; a name
    // that is neither a step nor "start" is shown unchanged.
    const std::optional<UpdateStep> step = UpdateStepNamed(stepName);
    if (step && *step != UpdateStep::None) {
        return SiteStepTitle(*step);
    }
    // Before the child has named its first step.
    return stepName == QStringLiteral("start") ? QCoreApplication::translate("kx4::SiteRows", "開始") : stepName;
}

namespace {

QString SiteStateWord(const SiteRow& row)
{
    switch (row.state) {
        case SiteRowState::Found:
            return QCoreApplication::translate("kx4::SiteRows", "未調査");
        case SiteRowState::NeedsUpdate:
            return QCoreApplication::translate("kx4::SiteRows", "要更新");
        case SiteRowState::Current:
            return QCoreApplication::translate("kx4::SiteRows", "最新");
        case SiteRowState::NotFound:
            return QCoreApplication::translate("kx4::SiteRows", "見つからない");
        case SiteRowState::NotSupported:
            return QCoreApplication::translate("kx4::SiteRows", "対象外");
        case SiteRowState::Busy:
            return QCoreApplication::translate("kx4::SiteRows", "使用中");
        case SiteRowState::Pending:
            return QCoreApplication::translate("kx4::SiteRows", "待機中");
        case SiteRowState::Running: {
            const QString title = SiteStepTitle(row.step);
            // For example, percent 42 gives the step title followed by " 42%"; percent -1 gives
            // the title alone.
            return row.percent >= 0 ? QStringLiteral("%1 %2%").arg(title).arg(row.percent) : title;
        }
        case SiteRowState::Ok:
            return QStringLiteral("OK");
        case SiteRowState::Ng:
            return row.step.isEmpty() ? QStringLiteral("NG") : QStringLiteral("NG (%1)").arg(row.step);
        case SiteRowState::Stopped:
            return row.step.isEmpty() ? QCoreApplication::translate("kx4::SiteRows", "中止")
                                      : QCoreApplication::translate("kx4::SiteRows", "中止 (%1)").arg(row.step);
        case SiteRowState::NotStarted:
            return QCoreApplication::translate("kx4::SiteRows", "未実行");
        case SiteRowState::SurveyFailed:
            return QCoreApplication::translate("kx4::SiteRows", "調査NG");
    }
    return {};
}

}  // namespace

QString SiteStateText(const SiteRow& row)
{
    const QString state = SiteStateWord(row);
    // The way back is the row's settings write-back.
    return row.settingsNotRestored ? state + QCoreApplication::translate("kx4::SiteRows", " / 設定未復元") : state;
}

QString SiteSummary(const QList<TargetRun>& runs, bool detectOnly, bool interrupted)
{
    QStringList counts;
    // ResultCounts sets the order of the counts. Rows still running (None) are left out of the
    // summary.
    for (const auto& [result, count] : ResultCounts(runs)) {
        if (result == TargetResult::None) {
            continue;  // still running
        }
        counts << QCoreApplication::translate("kx4::SiteRows", "%1 %2台").arg(ResultWord(result)).arg(count);
    }
    QString head;
    if (detectOnly) {
        head = interrupted ? QCoreApplication::translate("kx4::SiteRows", "調査を中止しました")
                           : QCoreApplication::translate("kx4::SiteRows", "調査が終わりました");
    } else {
        head = interrupted ? QCoreApplication::translate("kx4::SiteRows", "更新を中止しました")
                           : QCoreApplication::translate("kx4::SiteRows", "更新が終わりました");
    }
    // With no ended targets, the summary is just the heading.
    return counts.isEmpty()
               ? head
               : head + QStringLiteral(": ") + counts.join(QCoreApplication::translate("kx4::SiteRows", "、"));
}

QString ImageRomVersion(const FirmwareImage& image)
{
    const std::span<const std::uint8_t> bytes = image.Bytes();
    // Only the first marker in the image is read. If it is followed by a non-printable character,
    // the result is empty and no later marker is tried.
    const auto at = std::search(bytes.begin(), bytes.end(), kVersionMarker.begin(), kVersionMarker.end());
    // The marker and all nine characters must lie inside the image. For example, a marker followed
    // by only five bytes before the end gives an empty version.
    if (at == bytes.end() || static_cast<std::size_t>(bytes.end() - at) < kVersionMarker.size() + kRomVersionLength) {
        return {};
    }
    QString version;
    for (std::size_t i = 0; i < kRomVersionLength; ++i) {
        const std::uint8_t c = *(at + static_cast<std::ptrdiff_t>(kVersionMarker.size() + i));
        // Only printable ASCII, 0x20 to 0x7E, is accepted, so the version can be shown as Latin-1
        // text.
        if (c < 0x20 || c > 0x7E) {
            return {};
        }
        version += QLatin1Char(static_cast<char>(c));
    }
    return version;
}

}  // namespace kx4
