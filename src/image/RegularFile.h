#pragma once

#include <QByteArray>
#include <QString>

namespace kx4 {

// Why a whole-file read was refused or failed.
enum class FileReadFailure {
    None,
    Directory,
    NotRegular,  // a FIFO, a device, a socket: opening may block, reading may never end
    TooLarge,
    ReadError,  // not there, not readable, a read failed: `error` holds the system's words
};

struct RegularFileRead {
    FileReadFailure failure = FileReadFailure::None;
    QString error;
    QByteArray content;
    bool Ok() const { return failure == FileReadFailure::None; }
};

// Reads a whole regular file of at most `maxBytes`. What is not a regular file, or
// is larger, is refused before it is opened; a file that grows while it is read is
// still cut off after `maxBytes` + 1 bytes and refused.
RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes);

// The system's words for a failure other than TooLarge, whose words belong to the
// caller ("Is a directory", "Not a regular file", or the system's words).
QString FailureText(const RegularFileRead& read);

}  // namespace kx4
