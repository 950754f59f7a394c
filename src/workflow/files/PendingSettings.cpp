/*
 * Keeps one marker file per device server naming the settings backup still to be written back.
 * MarkPendingBackup writes the marker, FindPendingBackup reads it and checks the backup it names,
 * and ClearPendingBackup removes it. A marker holds exactly the title line and one "backup:
 * <name>" line, and the name must be a bare backup file name in the same folder.
 */
#include "PendingSettings.h"

#include "NewFile.h"
#include "RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kx4 {
namespace {

const QByteArray kTitle = QByteArrayLiteral("KX4 R/W settings not written back\n");
const QByteArray kBackupField = QByteArrayLiteral("backup: ");
// A marker is two short lines, so the read is bounded well above what one needs.
constexpr qint64 kMaxMarkerBytes = 4096;

// Only a backup's own file name in the same folder: a marker never leads elsewhere.
bool IsBackupFileName(const QString& name)
{
    // The set of characters has no slash and the name must begin with the fixed prefix, so the
    // named file always lies in the marker's own folder.
    static const QRegularExpression backupName(QStringLiteral("^KX4-settings_[A-Za-z0-9._-]+\\.txt$"));
    return backupName.match(name).hasMatch();
}

}  // namespace

QString PendingMarkerName(const QString& address, int port)
{
    return QStringLiteral("KX4-pending_%1_%2.txt").arg(SafeNamePart(address)).arg(port);
}

PendingBackup FindPendingBackup(const FolderHandle& folder, const QString& address, int port)
{
    PendingBackup pending;
    pending.markerPath = QDir(folder.Path()).filePath(PendingMarkerName(address, port));
    const QFileInfo marker(pending.markerPath);
    // A dangling symbolic link reports exists() false; checking isSymLink as well makes it count
    // as present, so it is refused below rather than ignored.
    if (!marker.exists() && !marker.isSymLink()) {
        return pending;
    }
    pending.present = true;
    const RegularFileRead read = ReadRegularFile(pending.markerPath, kMaxMarkerBytes);
    const QByteArray& text = read.content;
    // The line end is looked for after the title and must be the last byte. With the 34-byte title
    // and the 8-byte field, a 20-character name is bytes 42 to 61 and the LF is byte 62 of 63.
    const qsizetype end = text.indexOf('\n', kTitle.size());
    const QString name = read.Ok() && text.startsWith(kTitle + kBackupField) && end == text.size() - 1
                             ? QString::fromUtf8(text.mid(kTitle.size() + kBackupField.size(),
                                                          end - kTitle.size() - kBackupField.size()))
                             : QString();
    // A failed read or a wrong layout leaves the name empty, which fails here too, so every
    // unreadable marker is present with an error naming the marker itself.
    if (!IsBackupFileName(name)) {
        pending.backup.path = pending.markerPath;
        pending.backup.error =
            QCoreApplication::translate("kx4::PendingSettings", "%1: 内容が壊れています").arg(pending.markerPath);
        return pending;
    }
    pending.backup = ReadSettingsBackup(QDir(folder.Path()).filePath(name));
    // A backup that reads well but names another address or port becomes a failure whose text
    // offers the any-device option.
    if (pending.backup.ok && !IsBackupOf(pending.backup.backup, address, port)) {
        pending.backup.ok = false;
        pending.backup.error = OtherDeviceBackupText(pending.backup, QStringLiteral("settings-restore --any-device"));
    }
    return pending;
}

QString MarkPendingBackup(const FolderHandle& folder, const QString& address, int port, const QString& backupPath)
{
    const QString name = QFileInfo(backupPath).fileName();
    // Only the backup's file name is stored, and an earlier marker for the same device server is
    // replaced.
    const FileWriteResult written =
        folder.WriteReplacing(PendingMarkerName(address, port), kTitle + kBackupField + name.toUtf8() + '\n');
    return written.ok ? QString() : written.error;
}

void ClearPendingBackup(const FolderHandle& folder, const QString& address, int port)
{
    folder.Remove(PendingMarkerName(address, port));
}

QString PendingBackupUnusableText(const PendingBackup& pending)
{
    return QCoreApplication::translate("kx4::PendingSettings",
                                       "書き戻されていないR/Wの設定のバックアップを使えません: %1\n"
                                       "設定を書き戻すまで、このR/Wのアップデートは行いません。"
                                       "このバックアップを使わないときは %2 を削除してください。")
        .arg(pending.backup.error, pending.markerPath);
}

}  // namespace kx4
