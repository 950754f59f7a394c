/*
 * Maps the outcome enums to the fixed names used in results and reports, and tests whether the
 * detected ROM version is the one to skip.
 */
#include "UpdateOutcome.h"

namespace kx4 {

QString UpdateStepName(UpdateStep step)
{
    switch (step) {
        // None, and any value not listed, reach the empty string at the end.
        case UpdateStep::None:
            break;
        case UpdateStep::Detect:
            return QStringLiteral("detect");
        case UpdateStep::Image:
            return QStringLiteral("image");
        case UpdateStep::Backup:
            return QStringLiteral("backup");
        case UpdateStep::Entry:
            return QStringLiteral("entry");
        case UpdateStep::Setup:
            return QStringLiteral("setup");
        case UpdateStep::IdCheck:
            return QStringLiteral("id-check");
        case UpdateStep::Read:
            return QStringLiteral("read");
        case UpdateStep::Erase:
            return QStringLiteral("erase");
        case UpdateStep::Write:
            return QStringLiteral("write");
        case UpdateStep::Verify:
            return QStringLiteral("verify");
        case UpdateStep::Restart:
            return QStringLiteral("restart");
        case UpdateStep::OutputFile:
            return QStringLiteral("output-file");
    }
    return {};
}

QString SettingsRestoreStateName(SettingsRestoreState state)
{
    switch (state) {
        case SettingsRestoreState::Restored:
            return QStringLiteral("restored");
        case SettingsRestoreState::NotRestored:
            return QStringLiteral("not restored");
        // NotAttempted and any unlisted value share the final return.
        case SettingsRestoreState::NotAttempted:
            break;
    }
    return QStringLiteral("not attempted");
}

bool IsCurrentVersion(const QString& romVersion, const QString& skipIfVersion)
{
    // An empty skipIfVersion never matches, even against an empty romVersion, so an update without
    // the option always writes. The comparison is exact: "1.20" does not match "1.2".
    return !skipIfVersion.isEmpty() && romVersion == skipIfVersion;
}

}  // namespace kx4
