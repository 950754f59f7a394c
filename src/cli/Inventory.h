#pragma once

#include "CliOptions.h"
#include "FleetReport.h"

#include <QList>
#include <QString>

namespace kx4::cli {

// `fleet --detect-only`: what every target's detection found, nothing written.

// The inventory on stdout: a header, one line per target (target, name, result, ROM
// version, model, the R/W's serial speed [, whether the update would write it]), then
// the counts.
QString InventoryTable(const QList<TargetRun>& runs, const QString& skipIfVersion);

// After the table, when targets were not found: a R/W that a failed write left in its
// boot program is not found either, and the `update --rewrite` command (with the run's
// options) that brings each back. Empty when every target was found.
QString InventoryNotFoundHint(const QList<TargetRun>& runs, const CliOptions& options);

}  // namespace kx4::cli
