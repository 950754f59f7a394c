#pragma once

#include "FirmwareFileWriter.h"
#include "FlashOperations.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kx4 {

// Where a copy of a R/W's firmware came from: the device server it was read
// through, the ROM version the R/W ran and when it was read.
struct FirmwareCopyOrigin {
    QString serverAddress;
    int serverPort = 0;
    QByteArray romVersion;
    QDateTime read;
};

// The name of a kept copy, e.g. KX4-firmware_192.0.2.1_10777_N468-1.00_20250102-030405-678.mot.
QString FirmwareCopyFileName(const FirmwareCopyOrigin& origin);

// Writes a complete read of the user area as a new S-record file in `folder`
// (created when missing), never over another file: a name already taken gets a
// numbered suffix. A read that did not complete is refused.
FileWriteResult KeepFirmwareCopy(const QString& folder, const FirmwareCopyOrigin& origin, const FlashReadResult& read);
// The same into a folder already opened (see FolderHandle).
FileWriteResult KeepFirmwareCopy(const FolderHandle& folder, const FirmwareCopyOrigin& origin,
                                 const FlashReadResult& read);

// Writes a complete read as the file at `path` (.mot: S-records, .hex: Intel HEX),
// atomically, replacing a file there as a whole. A read that did not complete is
// refused.
FileWriteResult WriteFirmwareCopyAs(const QString& path, const FirmwareCopyOrigin& origin, const FlashReadResult& read);
// Writes a complete read as the file `name` (.mot: S-records, .hex: Intel HEX) in
// `folder`, opened before the read, atomically, replacing a file there as a whole
// (a symbolic link put there meanwhile is replaced, never followed). A read that
// did not complete is refused.
FileWriteResult WriteFirmwareCopyAs(const FolderHandle& folder, const QString& name, const FirmwareCopyOrigin& origin,
                                    const FlashReadResult& read);

// Why `path` cannot take a firmware file (not .mot or .hex, not a regular file, no
// such folder, the folder takes no file); empty when it can (a symbolic link there
// is replaced when the file is written). Asked before the R/W is touched.
QString FirmwareFileTargetProblem(const QString& path);

}  // namespace kx4
