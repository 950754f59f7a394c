#pragma once

#include "NewFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <span>

namespace kx4 {

// A flash window as read from a device: its bytes from `startAddress` on.
struct FlashWindow {
    std::uint32_t startAddress = 0;
    std::span<const std::uint8_t> bytes;
};

// What the S-record header names: the firmware that ran and when it was read.
struct FirmwareFileOrigin {
    QByteArray romVersion;
    QDateTime read;
};

// The S0 header's text: "KX4 ROM <version> <time>", printable ASCII only.
QByteArray SRecordHeaderText(const FirmwareFileOrigin& origin);

// Motorola S-records as the loader reads them: an S0 header carrying `header`, S3
// records for every 256-byte unit that holds data (units of erased flash are left
// out: an S-record load starts from an erased image), and an S7 end record.
QByteArray FormatSRecords(const FlashWindow& window, const QByteArray& header);

// Intel HEX with type-04 extended linear address records. Every unit is written,
// erased ones too: a HEX load lays the file over the image already in memory, so
// leaving out erased units would let other bytes stand in for them.
QByteArray FormatIntelHex(const FlashWindow& window);

// Writes the window as S-records (".mot") or Intel HEX (".hex"), chosen by the
// extension as the loaders choose; any other extension is refused. Atomic, never
// through a symbolic link; `existing` tells whether a file there may be replaced.
FileWriteResult WriteFirmwareFile(const QString& path, const FlashWindow& window, const FirmwareFileOrigin& origin,
                                  ExistingFile existing);

}  // namespace kx4
