#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace kx4 {

// Where a written path may go: its folder exists and takes files, and the path is not
// a folder itself. The problem in a few words ("no such folder /x"), or empty. Asked
// before any traffic, so that a run never ends in a file it cannot write.
QString OutputFileProblem(const QString& path);
// A folder the run writes its files into: created when missing; then it must take files.
QString OutputFolderProblem(const QString& path);

// A run's record on disk: every line of the log pane (and every message and stderr
// line of the command line) with the local time it was written, after a head that
// names the tool's version, the target and the image. Written line by line and
// flushed, so that a run that is killed leaves every line it wrote.
//   2026-12-13T20:05:31.250+09:00 イレース   : OK
class RunLogFile {
public:
    using Clock = std::function<QDateTime()>;

    explicit RunLogFile(Clock clock = &QDateTime::currentDateTime) : clock_(std::move(clock)) {}
    ~RunLogFile() { Close(); }
    RunLogFile(const RunLogFile&) = delete;
    RunLogFile& operator=(const RunLogFile&) = delete;

    // Creates PATH anew: an older file of that name is replaced, and a symbolic link
    // there is removed, never followed, so nothing else is created or overwritten.
    // The error, or empty.
    QString Open(const QString& path);
    // Appends to PATH as another writer left it, or creates it when there is none; a
    // symbolic link there is replaced by a new file, never followed. No head is
    // written. The error, or empty.
    QString Continue(const QString& path);
    bool IsOpen() const { return file_.isOpen(); }
    // The head's lines (each written after "# "), once: lines appended before it (while
    // the image loads) are held and follow it; Close writes what is still held.
    void WriteHead(const QStringList& head);
    // One line with its time stamp; an empty line is the time stamp alone.
    void Append(const QString& text);
    void Close();

    // "2026-12-13T20:05:31.250+09:00": local time with its offset from UTC.
    static QString TimeStamp(const QDateTime& time);

private:
    QString OpenDescriptor(int fd);
    void Write(const QByteArray& bytes);

    Clock clock_;
    QFile file_;
    bool headWritten_ = false;
    QByteArray held_;
};

}  // namespace kx4
