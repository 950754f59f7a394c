/*
 * Writes files so that a name appears only once its full content is on disk. The bytes go to a
 * randomly named hidden temporary in the target folder, are flushed with fsync, then renamed onto
 * the final name, which either replaces what is there or refuses a taken name. FolderHandle holds
 * a descriptor of the folder, opened without following a symbolic link, and every create, rename
 * and removal is made relative to it. WriteNewNumbered tries name, name_2, name_3 and so on until
 * one is free.
 */
#include "NewFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kx4 {
namespace {

// Why a new file did not take its name; also how a taken name is told apart from
// other failures of a write.
QString AlreadyThereText()
{
    return QCoreApplication::translate("kx4::NewFile", "既にあります");
}

FileWriteResult Refused(const QString& path, const QString& why)
{
    FileWriteResult result;
    result.path = path;
    // The text ends with the reason, so WriteNewNumbered can test its ending for AlreadyThereText.
    result.error = QStringLiteral("%1: %2").arg(path, why);
    return result;
}

// A failure whose text already names what failed.
FileWriteResult Failed(const QString& path, const QString& error)
{
    FileWriteResult result;
    result.path = path;
    result.error = error;
    return result;
}

}  // namespace

FileWriteResult WriteFileAtomically(const QString& path, const QByteArray& content, ExistingFile existing)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // A new file never takes a name a link holds; a replacement replaces the link.
        if (existing == ExistingFile::Keep) {
            return Refused(path, AlreadyThereText());
        }
        return WriteFileReplacing(path, content);
    }
    // A folder, device or other non-regular file under the name is refused before any temporary is
    // written.
    if (info.exists() && !info.isFile()) {
        return Refused(path, QCoreApplication::translate("kx4::NewFile", "通常のファイルではありません"));
    }
    // No folder is created here; a missing folder fails in FolderHandle::Open with its own text.
    const FolderHandle folder = FolderHandle::Open(info.absolutePath(), false);
    if (!folder.IsOpen()) {
        return Failed(path, folder.Error());
    }
    FileWriteResult written = existing == ExistingFile::Keep ? folder.WriteNew(info.fileName(), content)
                                                             : folder.WriteReplacing(info.fileName(), content);
    // The caller's path is reported, not the folder-joined one.
    written.path = path;
    return written;
}

QString NumberedFileName(const QString& baseName, const QString& suffix, int n)
{
    // n of 1 or less gives the plain name; n = 3 with "backup" and ".bin" gives "backup_3.bin".
    return n <= 1 ? baseName + suffix : QStringLiteral("%1_%2%3").arg(baseName).arg(n).arg(suffix);
}

FileWriteResult WriteNewFileIn(const QString& folder, const QString& baseName, const QString& suffix,
                               const QByteArray& content)
{
    // Unlike the single-file writes, this one creates a missing folder.
    const FolderHandle handle = FolderHandle::Open(folder, true);
    if (!handle.IsOpen()) {
        return Failed(folder, handle.Error());
    }
    return handle.WriteNewNumbered(baseName, suffix, content);
}

namespace {

QString SystemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// write(2) until every byte is out; 0, or the errno of the failure.
int WriteAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        // A short write advances by what was written and loops; EINTR retries the same call.
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        left -= n;
    }
    return 0;
}

// Moves the temporary file `from` to `to` within one folder; without `replace` a
// name already taken (a symbolic link included) fails with EEXIST. 0 or the errno.
int Publish(int folder, const QByteArray& from, const QByteArray& to, bool replace)
{
    if (replace) {
        // renameat replaces an existing target, a symbolic link included, within the same folder.
        return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
    }
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL or ENOSYS means RENAME_NOREPLACE is not available here; any other errno, EEXIST among
    // them, is the answer.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without RENAME_NOREPLACE: a hard link takes the name only when it is free.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0) {
        return errno;
    }
    ::unlinkat(folder, from.constData(), 0);
    return 0;
}

}  // namespace

FolderHandle::~FolderHandle()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), error_(std::move(other.error_))
{
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    // A self-move does nothing; otherwise the held descriptor is closed before the other's is
    // taken over.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

FolderHandle FolderHandle::Open(const QString& folder, bool create)
{
    FolderHandle handle;
    // "dir/" would follow a symbolic link named dir: the path without a trailing slash.
    handle.path_ = folder.isEmpty() ? folder : QDir::cleanPath(folder);
    if (handle.path_.isEmpty()) {
        handle.error_ = QCoreApplication::translate("kx4::FolderHandle", "フォルダがありません");
        return handle;
    }
    // mkpath is skipped for a symbolic link, so that the open below, with O_NOFOLLOW, reports it.
    if (create && !QFileInfo(handle.path_).isSymLink() && !QDir(handle.path_).mkpath(QStringLiteral("."))) {
        handle.error_ = QCoreApplication::translate("kx4::FolderHandle", "%1: フォルダを作れません").arg(handle.path_);
        return handle;
    }
    const QByteArray native = QFile::encodeName(handle.path_);
    // O_NOFOLLOW makes a final link fail with ELOOP, and O_DIRECTORY refuses a non-folder.
    handle.fd_ = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle.fd_ < 0) {
        const int error = errno;
        // QFileInfo rechecks for a link in case open failed on one with another errno.
        handle.error_ =
            error == ELOOP || QFileInfo(handle.path_).isSymLink()
                ? QCoreApplication::translate("kx4::FolderHandle", "%1: シンボリックリンクのフォルダには書き込みません")
                      .arg(handle.path_)
                : QStringLiteral("%1: %2").arg(handle.path_, SystemWords(error));
    }
    return handle;
}

QString FolderHandle::FilePath(const QString& name) const
{
    return QDir(path_).filePath(name);
}

QString FolderHandle::WriteTemporary(const QByteArray& content, int& failure) const
{
    // Preset so that a handle without a descriptor reports EBADF.
    failure = EBADF;
    if (fd_ < 0) {
        return {};
    }
    // Each try takes a random 64-bit name in 16 hex digits. After 100 clashes, failure stays
    // EEXIST and an empty name is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name =
            QStringLiteral(".kx4-%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray native = QFile::encodeName(name);
        // O_EXCL with O_NOFOLLOW never opens an existing file or follows a link under the chosen
        // name.
        const int file = ::openat(fd_, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0) {
            failure = errno;
            if (failure == EEXIST) {
                continue;
            }
            return {};
        }
        failure = WriteAll(file, content);
        // The content reaches the disk before any rename can expose it under the final name.
        if (failure == 0 && ::fsync(file) != 0) {
            failure = errno;
        }
        // A close failure counts only when nothing failed earlier, so the first errno is kept.
        if (::close(file) != 0 && failure == 0) {
            failure = errno;
        }
        if (failure != 0) {
            ::unlinkat(fd_, native.constData(), 0);
            return {};
        }
        return name;
    }
    return {};
}

QString FolderHandle::FailureText(const QString& filePath, int failure) const
{
    // When the folder never opened, its open error is used instead of the errno preset in
    // WriteTemporary.
    return fd_ < 0 && !error_.isEmpty() ? error_ : QStringLiteral("%1: %2").arg(filePath, SystemWords(failure));
}

FileWriteResult FolderHandle::Write(const QString& name, const QByteArray& content, bool replace) const
{
    FileWriteResult result;
    result.path = FilePath(name);
    int failure = 0;
    const QString temporary = WriteTemporary(content, failure);
    if (temporary.isEmpty()) {
        result.error = FailureText(result.path, failure);
        return result;
    }
    const QByteArray from = QFile::encodeName(temporary);
    // Only this step makes the content visible under name; on failure the temporary is removed
    // again.
    failure = Publish(fd_, from, QFile::encodeName(name), replace);
    if (failure != 0) {
        ::unlinkat(fd_, from.constData(), 0);
        result.error =
            QStringLiteral("%1: %2").arg(result.path, failure == EEXIST ? AlreadyThereText() : SystemWords(failure));
        return result;
    }
    ::fsync(fd_);  // the new name itself survives a power cut
    result.ok = true;
    return result;
}

FileWriteResult FolderHandle::WriteReplacing(const QString& name, const QByteArray& content) const
{
    return Write(name, content, true);
}

FileWriteResult FolderHandle::WriteNew(const QString& name, const QByteArray& content) const
{
    return Write(name, content, false);
}

FileWriteResult FolderHandle::WriteNewNumbered(const QString& baseName, const QString& suffix,
                                               const QByteArray& content) const
{
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString name = NumberedFileName(baseName, suffix, n);
        struct stat taken {};
        // A name held by a symbolic link, even a dangling one, counts as taken.
        if (fd_ >= 0 && ::fstatat(fd_, QFile::encodeName(name).constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;
        }
        FileWriteResult written = WriteNew(name, content);
        // Taken between the look and the write: the next number.
        if (written.ok || !written.error.endsWith(AlreadyThereText())) {
            return written;
        }
    }
    // Every number up to kMaxNumberedNames was taken, so the refusal names the last one.
    return Refused(FilePath(NumberedFileName(baseName, suffix, kMaxNumberedNames)), AlreadyThereText());
}

bool FolderHandle::Remove(const QString& name) const
{
    return fd_ >= 0 && ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0;
}

QString FolderHandle::ProveWritable() const
{
    int failure = 0;
    // Creates, writes, syncs and removes a small temporary, so the check exercises the same steps
    // as a real write.
    const QString temporary = WriteTemporary(QByteArrayLiteral("KX4\n"), failure);
    if (temporary.isEmpty()) {
        return fd_ < 0 && !error_.isEmpty()
                   ? error_
                   : QCoreApplication::translate("kx4::FolderHandle", "%1: 書き込めません (%2)")
                         .arg(path_, SystemWords(failure));
    }
    Remove(temporary);
    return {};
}

FileWriteResult WriteFileReplacing(const QString& path, const QByteArray& content)
{
    const QFileInfo info(path);
    // The folder is not created; a symbolic link under the name is replaced by the rename, not
    // followed.
    const FolderHandle folder = FolderHandle::Open(info.absolutePath(), false);
    if (!folder.IsOpen()) {
        return Failed(path, folder.Error());
    }
    FileWriteResult written = folder.WriteReplacing(info.fileName(), content);
    written.path = path;
    return written;
}

}  // namespace kx4
