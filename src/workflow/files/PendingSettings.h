#pragma once

#include "SettingsBackup.h"

#include <QString>

namespace kx4 {

class FolderHandle;

// A settings backup kept before an update re-initialised the R/W's EEPROM stays the
// one that counts for its device server until its write-back was verified: a small
// marker file beside the backups names it (KX4-pending_<address>_<port>.txt). It is
// set before the EEPROM is re-initialised (so a cut run leaves it too) and cleared
// once the settings are back. The next update of that device server writes that
// backup back instead of keeping the EEPROM it finds (the new firmware's defaults).

// The marker's file name for the device server at `address`:`port`.
QString PendingMarkerName(const QString& address, int port);

struct PendingBackup {
    bool present = false;  // a marker names a backup not written back
    QString markerPath;
    BackupFileResult backup;  // the backup it names, read and checked (ok false: why not)
};

// The backup not yet written back for `address`:`port` in `folder`, if any; a
// marker whose backup cannot be read, or that is not one of that device server,
// is present with backup.ok false and backup.error saying why.
PendingBackup FindPendingBackup(const FolderHandle& folder, const QString& address, int port);

// Marks `backupPath` (a file in `folder`) as the one to write back; the error text, or empty.
QString MarkPendingBackup(const FolderHandle& folder, const QString& address, int port, const QString& backupPath);

// The settings are back: the marker goes.
void ClearPendingBackup(const FolderHandle& folder, const QString& address, int port);

// The text shown when the marker's backup cannot be used: what, and how to discard it.
QString PendingBackupUnusableText(const PendingBackup& pending);

}  // namespace kx4
