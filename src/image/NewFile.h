#pragma once

#include <QByteArray>
#include <QString>

namespace kx4 {

// What may happen to a file already at the path being written.
enum class ExistingFile {
    Replace,  // replaced as a whole, atomically
    Keep,     // left alone: the write is refused
};

struct FileWriteResult {
    bool ok = false;
    QString path;   // the file written (or tried)
    QString error;  // why not, when !ok: the path and the reason
};

// Writes `content` as the file at `path` atomically: a reader finds the old file or
// the whole new one, never a part of it. A symbolic link or anything but a regular
// file at `path` is refused, never written through. With ExistingFile::Keep the name
// is taken by creating the file exclusively, so a file that appears meanwhile is
// not replaced either.
FileWriteResult WriteFileAtomically(const QString& path, const QByteArray& content, ExistingFile existing);

// The name of the n-th try (n from 1) for a file that must not replace another:
// "base.txt", then "base_2.txt", "base_3.txt" ... (`suffix` includes its dot).
QString NumberedFileName(const QString& baseName, const QString& suffix, int n);
inline constexpr int kMaxNumberedNames = 1000;

// Writes `content` as a new file in `folder` (created when missing) under the first
// numbered name not taken; never replaces a file.
FileWriteResult WriteNewFileIn(const QString& folder, const QString& baseName, const QString& suffix,
                               const QByteArray& content);

}  // namespace kx4
