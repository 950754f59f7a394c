#pragma once

#include <QString>

namespace kx4 {

// What became of the R/W's EEPROM settings in the last update.
enum class SettingsRestoreState {
    NotAttempted,  // the flash was not rewritten, or the update keeps no settings (fInit clear)
    Restored,      // written back and verified
    NotRestored,   // the flash was rewritten but the settings are not back (see the backup, if any)
};

// The typed outcome of the last update, for every front end: nothing here is read
// out of display texts.
struct UpdateResult {
    bool ok = false;
    int failureCode = 0;  // the step that failed: 0 other, 1 ID code, 2 erase, 3 write, 4 verify
    SettingsRestoreState settings = SettingsRestoreState::NotAttempted;
    QString settingsBackupPath{};  // the backup the update kept before re-initialising the EEPROM; empty if none
};

// "restored", "not restored", "not attempted": the names the command line's results use.
inline QString SettingsRestoreStateName(SettingsRestoreState state)
{
    switch (state) {
        case SettingsRestoreState::Restored:
            return QStringLiteral("restored");
        case SettingsRestoreState::NotRestored:
            return QStringLiteral("not restored");
        case SettingsRestoreState::NotAttempted:
            break;
    }
    return QStringLiteral("not attempted");
}

}  // namespace kx4
