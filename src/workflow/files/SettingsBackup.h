#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace kx4 {

class FolderHandle;

// The R/W's EEPROM settings as they were read before a re-initialisation: the
// factory-init block (0xFE) and the whole-EEPROM block (0xFF), 62 words each, with
// the device server they came through, the ROM version then running and the time.
// Kept in a small text file, so that a write-back cut short can be done again
// later (settings-restore).
struct SettingsBackup {
    static constexpr int kBlockBytes = 124;
    using Block = std::array<std::uint8_t, kBlockBytes>;

    QString serverAddress;
    int serverPort = 0;
    QByteArray romVersion;
    QDateTime saved;
    Block factoryBlock{};
    Block allBlock{};
};

struct BackupFileResult {
    bool ok = false;
    QString path;   // the file written or read
    QString error;  // why not, when !ok
    SettingsBackup backup;
};

// Where backups go when no folder is set: "settings-backups" in the user's
// application-data folder; empty when there is none (neither HOME nor
// XDG_DATA_HOME is set: never a folder under "/").
QString DefaultBackupFolder();
// Creates `folder` when missing and proves that it takes a new file (written and
// removed again); the reason when not, else empty.
QString ProveWritableFolder(const QString& folder);
// `folder`, or the default when it is empty.
QString BackupFolderOr(const QString& folder);

// `text` fit for a file name: every character but ASCII letters, digits, "." and
// "-" becomes "-".
QString SafeNamePart(QString text);

// The file name for a backup: the device server's address and port and the time,
// e.g. KX4-settings_192.0.2.1_10777_20250102-030405-678.txt.
QString BackupFileName(const SettingsBackup& backup);

// Writes the backup as a new file in `folder` (created when missing). The file is
// written atomically and never over an existing one: a name already taken gets a
// numbered suffix.
BackupFileResult WriteSettingsBackup(const QString& folder, const SettingsBackup& backup);
// The same into a folder already opened (see FolderHandle).
BackupFileResult WriteSettingsBackup(const FolderHandle& folder, const SettingsBackup& backup);

// Reads a backup file back; refuses anything that is not exactly a complete,
// undamaged backup of this format.
BackupFileResult ReadSettingsBackup(const QString& path);

// The backup was taken through the device server at `address`:`port`.
bool IsBackupOf(const SettingsBackup& backup, const QString& address, int port);

// The refusal of a backup taken through another device server than the target's:
// which file, which device server, and `overrideOption`, the front end's way to
// write it back all the same.
QString OtherDeviceBackupText(const BackupFileResult& read, const QString& overrideOption);
// The same for the backup at `path` taken through `serverAddress`:`serverPort`.
QString OtherDeviceBackupText(const QString& path, const QString& serverAddress, int serverPort,
                              const QString& overrideOption);

// The file's text and its parser (format version 1), for the tests. The parser
// takes exactly what the writer writes (and no erased EEPROM block); the ROM
// version is written up to its first NUL, unprintable characters as "?".
QByteArray FormatSettingsBackup(const SettingsBackup& backup);
BackupFileResult ParseSettingsBackup(const QByteArray& text);

}  // namespace kx4
