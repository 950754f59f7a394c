/*
 * Builds the `fleet --detect-only` output. InventoryTable turns each TargetRun into a row of
 * cells, with "-" for anything detection did not yield, and passes the rows to ColumnTable before
 * the counts line. InventoryNotFoundHint gives each NotFound target the rewrite command built from
 * the run's options with that target's address and port.
 */
#include "Inventory.h"

#include "CommandLineAdvice.h"
#include "TerminalSurfaces.h"

namespace kx4::cli {
namespace {

// Text from the device goes through TerminalText, and empty text becomes a dash, so no cell is
// ever blank.
QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : TerminalText(text);
}

QString UpdateText(const std::optional<bool>& wouldUpdate)
{
    if (!wouldUpdate) {
        return QStringLiteral("-");
    }
    return *wouldUpdate ? QStringLiteral("yes") : QStringLiteral("no (current)");
}

}  // namespace

QString InventoryTable(const QList<TargetRun>& runs, const QString& skipIfVersion)
{
    // The update column is added only when a skip version is given, to the header and to every row
    // together, so the columns stay aligned.
    const bool withUpdate = !skipIfVersion.isEmpty();
    QStringList header{QStringLiteral("target"),      QStringLiteral("name"),  QStringLiteral("result"),
                       QStringLiteral("ROM version"), QStringLiteral("model"), QStringLiteral("speed")};
    if (withUpdate) {
        header << QStringLiteral("update to ") + TerminalText(skipIfVersion);
    }
    QList<QStringList> rows{header};
    for (const TargetRun& run : runs) {
        QStringList row{
            run.target.Endpoint(),        run.target.name,
            TargetResultName(run.result), OrDash(run.romBefore),
            OrDash(run.modelName),        run.readerSpeed > 0 ? QString::number(run.readerSpeed) : QStringLiteral("-")};
        if (withUpdate) {
            row << UpdateText(WouldUpdate(run, skipIfVersion));
        }
        rows.append(row);
    }
    return ColumnTable(rows) + CountsLine(runs) + QLatin1Char('\n');
}

QString InventoryNotFoundHint(const QList<TargetRun>& runs, const CliOptions& options)
{
    QString lines;
    for (const TargetRun& run : runs) {
        if (run.result != TargetResult::NotFound) {
            continue;
        }
        // A copy for each target: the run's other options carry over and only host and port are
        // replaced.
        CliOptions forTarget = options;
        forTarget.host = run.target.address;
        forTarget.port = run.target.port;
        lines += QStringLiteral("  %1 %2: %3\n")
                     .arg(run.target.Endpoint(), TerminalText(run.target.name), RewriteCommandLine(forTarget));
    }
    // An empty result means every target was found, so there is no hint to print.
    if (lines.isEmpty()) {
        return {};
    }
    return QStringLiteral(
               "not found: a R/W that a failed write left in its boot program is not found either; "
               "for such a R/W, switch it off and on, then run:\n") +
           lines;
}

}  // namespace kx4::cli
