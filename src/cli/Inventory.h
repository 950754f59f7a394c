#pragma once

#include "CliOptions.h"
#include "FleetReport.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kx4::cli {

// `fleet --detect-only`: what every target's detection found, nothing written.

// With --skip-if-version: whether the update would write this target (its R/W was
// found and runs another ROM version); none when it cannot be said (not found, no
// version to compare).
std::optional<bool> WouldUpdate(const TargetRun& run, const QString& skipIfVersion);

// The inventory on stdout: a header, one line per target (target, name, result, ROM
// version, model, the R/W's serial speed [, whether the update would write it]), then
// the counts.
QString InventoryTable(const QList<TargetRun>& runs, const QString& skipIfVersion);

// After the table, when targets were not found: a R/W that a failed write left in its
// boot program is not found either, and the `update --rewrite` command (with the run's
// options) that brings each back. Empty when every target was found.
QString InventoryNotFoundHint(const QList<TargetRun>& runs, const CliOptions& options);

// The fleet's JSON report with "detectOnly": true and "skipIfVersion", and per target
// "modelName", "readerSpeed" and "wouldUpdate".
QJsonObject InventoryReportJson(const FleetRunInfo& info, const QList<TargetRun>& runs, const QString& skipIfVersion);

}  // namespace kx4::cli
