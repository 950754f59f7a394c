#include "NewFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kx4 {
namespace {

FileWriteResult Refused(const QString& path, const QString& why)
{
    FileWriteResult result;
    result.path = path;
    result.error = QStringLiteral("%1: %2").arg(path, why);
    return result;
}

// A dangling symbolic link does not "exist" for QFileInfo, yet its name is taken.
bool NameTaken(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

// Writes every byte. A short write (a full disk, a file size limit) is no error to
// Qt and leaves "Unknown error"; the write after it fails with the system's reason.
// Through Qt's write buffer a short write is not even noticed: the commit succeeds
// on a cut file. So the file is opened unbuffered.
bool WriteAll(QSaveFile& file, const QByteArray& content)
{
    qint64 written = 0;
    while (written < content.size()) {
        const qint64 now = file.write(content.constData() + written, content.size() - written);
        if (now <= 0) {
            return false;
        }
        written += now;
    }
    return true;
}

}  // namespace

FileWriteResult WriteFileAtomically(const QString& path, const QByteArray& content, ExistingFile existing)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        return Refused(path, QStringLiteral("シンボリックリンクには書き込みません"));
    }
    if (info.exists() && !info.isFile()) {
        return Refused(path, QStringLiteral("通常のファイルではありません"));
    }
    bool reserved = false;
    if (existing == ExistingFile::Keep) {
        // O_EXCL: fails on any name already taken, a symbolic link included.
        QFile reservation(path);
        if (!reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return Refused(path,
                           NameTaken(QFileInfo(path)) ? QStringLiteral("既にあります") : reservation.errorString());
        }
        reserved = true;
    }
    // The bytes go to a temporary file beside `path`, renamed over it only once
    // they are all written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !WriteAll(file, content) || !file.commit()) {
        FileWriteResult failed = Refused(path, file.errorString());
        if (reserved) {
            QFile::remove(path);
        }
        return failed;
    }
    FileWriteResult written;
    written.ok = true;
    written.path = path;
    return written;
}

QString NumberedFileName(const QString& baseName, const QString& suffix, int n)
{
    return n <= 1 ? baseName + suffix : QStringLiteral("%1_%2%3").arg(baseName).arg(n).arg(suffix);
}

FileWriteResult WriteNewFileIn(const QString& folder, const QString& baseName, const QString& suffix,
                               const QByteArray& content)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        return Refused(folder, QStringLiteral("フォルダを作れません"));
    }
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString path = dir.filePath(NumberedFileName(baseName, suffix, n));
        if (!NameTaken(QFileInfo(path))) {
            return WriteFileAtomically(path, content, ExistingFile::Keep);
        }
    }
    return Refused(dir.filePath(NumberedFileName(baseName, suffix, kMaxNumberedNames)), QStringLiteral("既にあります"));
}

}  // namespace kx4
