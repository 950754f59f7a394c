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

// The rule for every file the tool writes: the content goes to a temporary file in
// the same folder, which is then renamed to `path`, so a reader finds the old file or
// the whole new one, never a part of it; a symbolic link at `path` is replaced (or,
// with ExistingFile::Keep, counts as a taken name), never followed. A folder or
// anything else but a regular file at `path` is refused. With ExistingFile::Keep the
// name is taken only when it is free, so a file that appears meanwhile is not
// replaced either.
FileWriteResult WriteFileAtomically(const QString& path, const QByteArray& content, ExistingFile existing);

// The name of the n-th try (n from 1) for a file that must not replace another:
// "base.txt", then "base_2.txt", "base_3.txt" ... (`suffix` includes its dot).
QString NumberedFileName(const QString& baseName, const QString& suffix, int n);
inline constexpr int kMaxNumberedNames = 1000;

// Writes `content` as a new file in `folder` (created when missing) under the first
// numbered name not taken; never replaces a file.
FileWriteResult WriteNewFileIn(const QString& folder, const QString& baseName, const QString& suffix,
                               const QByteArray& content);

// A folder opened once, by a handle: every file is created relative to it, so a
// folder path swapped for a symbolic link meanwhile changes nothing, and no symbolic
// link is followed (neither the folder itself nor a name in it). Errors name the
// path and the system's words (a full disk: "No space left on device").
class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens `folder` (with its missing parents created first when `create`); a
    // symbolic link as the folder itself is refused.
    static FolderHandle Open(const QString& folder, bool create);

    bool IsOpen() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }
    // Why Open failed; empty when open.
    const QString& Error() const { return error_; }

    // `name` in the folder gets `content` atomically (a temporary file in the same
    // folder, renamed over it): a file there is replaced as a whole, a symbolic link
    // there is replaced too, never followed.
    FileWriteResult WriteReplacing(const QString& name, const QByteArray& content) const;
    // `content` as the new file `name`; refused when the name is taken (a symbolic
    // link included).
    FileWriteResult WriteNew(const QString& name, const QByteArray& content) const;
    // As WriteNew under the first numbered name not taken (see NumberedFileName).
    FileWriteResult WriteNewNumbered(const QString& baseName, const QString& suffix, const QByteArray& content) const;
    // Removes `name` when it is there (a symbolic link itself, never its target).
    bool Remove(const QString& name) const;
    // The folder takes a new file (written and removed again): empty, else the reason.
    QString ProveWritable() const;

private:
    // A temporary file in the folder holding `content`, synced; its name, or empty
    // with the errno in `failure`.
    QString WriteTemporary(const QByteArray& content, int& failure) const;
    // Why writing FILEPATH failed: the folder's own error when it never opened, else the system's words.
    QString FailureText(const QString& filePath, int failure) const;
    QString FilePath(const QString& name) const;
    // The temporary file renamed to NAME: over what is there when REPLACE, else only to a free name.
    FileWriteResult Write(const QString& name, const QByteArray& content, bool replace) const;

    int fd_ = -1;
    QString path_;
    QString error_;
};

// Writes `content` as the file at `path` through a handle of its folder: atomically,
// replacing a file or a symbolic link there as a whole (never writing through one).
FileWriteResult WriteFileReplacing(const QString& path, const QByteArray& content);

}  // namespace kx4
