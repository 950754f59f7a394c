/*
 * Writes a run's log to disk and checks output paths before a run starts. OutputFileProblem and
 * OutputFolderProblem return a short problem text, or empty when the path will take files.
 * RunLogFile opens through a raw descriptor: Open creates the file anew, and Continue appends to
 * it. Lines appended before WriteHead are held and written after the head, each stamped with the
 * injected clock's time and flushed at once.
 */
#include "RunLogFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kx4 {
namespace {

// Reads errno at the call, so it is called straight after the system call that failed.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder takes new files: it is a folder, and it may be written and entered.
QString FolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        return QStringLiteral("no such folder %1").arg(folder);
    }
    if (!info.isDir()) {
        return QStringLiteral("%1 is not a folder").arg(folder);
    }
    // A folder needs search permission as well as write permission for a file to be created in it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        return QStringLiteral("folder %1: %2").arg(folder, ErrnoText());
    }
    return {};
}

}  // namespace

QString OutputFileProblem(const QString& path)
{
    if (path.isEmpty()) {
        return QStringLiteral("no file name");
    }
    const QFileInfo info(path);
    // A trailing slash names a folder even when nothing exists at the path yet.
    if (info.isDir() || path.endsWith(QLatin1Char('/'))) {
        return QStringLiteral("%1 is a folder").arg(path);
    }
    // absolutePath is the containing folder, so a bare name such as "run.log" is checked against
    // the working directory.
    return FolderProblem(info.absolutePath());
}

QString OutputFolderProblem(const QString& path)
{
    if (path.isEmpty()) {
        return QStringLiteral("no folder name");
    }
    if (!QFileInfo(path).exists()) {
        // Created with its parents, as the run would; a folder that cannot be is the problem.
        if (QDir().mkpath(path)) {
            return FolderProblem(path);
        }
        // When creation fails, the parent's own problem is reported if it has one, and a general
        // text otherwise.
        const QString problem = FolderProblem(QFileInfo(path).absolutePath());
        return problem.isEmpty() ? QStringLiteral("cannot create the folder %1").arg(path) : problem;
    }
    return FolderProblem(path);
}

QString RunLogFile::Open(const QString& path)
{
    // Close writes any lines still held for the previous file before the state is reset for the
    // new one.
    Close();
    headWritten_ = false;
    held_.clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    // lstat examines a link itself, not its target. An existing regular file or link is unlinked,
    // and O_EXCL with O_NOFOLLOW then fails if anything appeared at the path meanwhile.
    if (::lstat(name.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
            return QStringLiteral("not a regular file");
        }
        if (::unlink(name.constData()) != 0) {
            return ErrnoText();
        }
    }
    return OpenDescriptor(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

QString RunLogFile::Continue(const QString& path)
{
    Close();
    held_.clear();
    // With the head counted as written, appended lines go straight to the file, and WriteHead
    // writes nothing.
    headWritten_ = true;
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    if (::lstat(name.constData(), &existing) == 0) {
        // A symbolic link at the path is replaced by the file, as every file the tool
        // writes replaces one; O_NOFOLLOW below refuses one planted meanwhile.
        if (S_ISLNK(existing.st_mode)) {
            if (::unlink(name.constData()) != 0) {
                return ErrnoText();
            }
        } else if (!S_ISREG(existing.st_mode)) {
            return QStringLiteral("not a regular file");
        }
    }
    return OpenDescriptor(
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
}

QString RunLogFile::OpenDescriptor(int fd)
{
    if (fd < 0) {
        return ErrnoText();
    }
    struct stat opened {};
    // fstat looks at what was actually opened, not at what the path named before.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return QStringLiteral("not a regular file");
    }
    // From here the QFile owns the descriptor and closes it on close; the descriptor is closed by
    // hand only when the QFile did not take it.
    if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file_.errorString();
    }
    return {};
}

QString RunLogFile::TimeStamp(const QDateTime& time)
{
    // Converting to a fixed offset equal to the time's own keeps the same instant and wall time,
    // so the text carries that offset.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

void RunLogFile::WriteHead(const QStringList& head)
{
    if (headWritten_) {
        return;
    }
    // Set before writing, so a second call, or Close, does not write the head again.
    headWritten_ = true;
    QByteArray bytes;
    for (const QString& line : head) {
        bytes += "# " + line.toUtf8() + '\n';
    }
    // The held lines follow the head in the order they were appended.
    Write(bytes + held_);
    held_.clear();
}

void RunLogFile::Append(const QString& text)
{
    // Without an open file nothing is written or held.
    if (!file_.isOpen()) {
        return;
    }
    QByteArray line = TimeStamp(clock_()).toUtf8();
    if (!text.isEmpty()) {
        line += ' ' + text.toUtf8();
    }
    line += '\n';
    if (headWritten_) {
        Write(line);
    } else {
        held_ += line;
    }
}

void RunLogFile::Close()
{
    if (file_.isOpen()) {
        if (!headWritten_) {
            // A file whose head never came gets an empty head, so the lines held so far still
            // reach it.
            WriteHead({});
        }
        file_.close();
    }
}

void RunLogFile::Write(const QByteArray& bytes)
{
    if (file_.isOpen() && !bytes.isEmpty()) {
        file_.write(bytes);
        file_.flush();
    }
}

}  // namespace kx4
