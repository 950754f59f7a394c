#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kx4 {

RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes)
{
    RegularFileRead read;
    const QFileInfo info(path);
    if (info.isDir()) {
        read.failure = FileReadFailure::Directory;
        return read;
    }
    // Decided before opening: opening a FIFO blocks until a writer comes, and a
    // device such as /dev/zero never ends. A missing file is left to the open.
    if (info.exists() && !info.isFile()) {
        read.failure = FileReadFailure::NotRegular;
        return read;
    }
    if (info.size() > maxBytes) {
        read.failure = FileReadFailure::TooLarge;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.failure = FileReadFailure::ReadError;
        read.error = file.errorString();
        return read;
    }
    // Bounded even when the file grows after the look at its size (or, as files
    // under /proc, reports none).
    constexpr qint64 kFollowUpChunk = qint64{64} * 1024;
    QByteArray content = file.read(info.size() + 1);
    while (content.size() <= maxBytes && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min(kFollowUpChunk, maxBytes + 1 - content.size()));
        if (more.isEmpty()) {
            break;
        }
        content += more;
    }
    if (file.error() != QFileDevice::NoError) {
        read.failure = FileReadFailure::ReadError;
        read.error = file.errorString();
        return read;
    }
    if (content.size() > maxBytes) {
        read.failure = FileReadFailure::TooLarge;
        return read;
    }
    read.content = std::move(content);
    return read;
}

QString FailureText(const RegularFileRead& read)
{
    switch (read.failure) {
        case FileReadFailure::Directory:
            return QStringLiteral("Is a directory");
        case FileReadFailure::NotRegular:
            return QStringLiteral("Not a regular file");
        default:
            return read.error;
    }
}

}  // namespace kx4
