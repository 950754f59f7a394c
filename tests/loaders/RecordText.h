#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kx4::test {

// Well-formed record lines in upper case, built independently of the readers.
QString IntelHexRecord(std::uint8_t type, std::uint16_t offset, const QByteArray& data);
QString IntelHexData(std::uint16_t offset, const QByteArray& data);
QString IntelHexExtendedLinear(std::uint16_t upper);                       // type 04
QString IntelHexExtendedSegment(std::uint16_t segment);                    // type 02
QString SRecord(int type, std::uint32_t address, const QByteArray& data);  // any type 0-9

// Bytes 0, 1, 2, ... n - 1 (mod 256) plus a start value.
QByteArray Ramp(int n, int start = 0);

// Replaces the character at a 1-based position.
QString WithCharAt(QString line, int position, QChar c);
// Replaces the last two characters (the checksum field) with a wrong one.
QString WithBadChecksum(QString line);

}  // namespace kx4::test
