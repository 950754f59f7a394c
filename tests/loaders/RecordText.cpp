/*
 * Builds text lines for the loader tests: Intel HEX and S-record lines with computed checksums,
 * plus byte ramps for their data. Two helpers change one character or the checksum of a finished
 * line, so a case can break exactly one thing.
 */
#include "RecordText.h"

namespace kx4::test {
namespace {

QString Hex2(unsigned value)
{
    // Prints only the low byte as two upper-case digits, so callers can pass raw sums and
    // complements: 0x1FF prints FF.
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QByteArray BigEndianWord(std::uint16_t word)
{
    // High byte first, which is how type 02 and 04 records carry their value: 0xFFFC gives FF FC.
    const char bytes[] = {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
    return QByteArray(bytes, 2);
}

}  // namespace

QString IntelHexRecord(std::uint8_t type, std::uint16_t offset, const QByteArray& data)
{
    // The checksum is the negated low byte of the sum. For the end record the sum is 1, and 0x100
    // - 1 gives FF; a low byte of 0 gives 0x100, which Hex2 prints as 00.
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    QString line = QStringLiteral(":") + Hex2(static_cast<unsigned>(data.size())) + Hex2(offset >> 8) +
                   Hex2(offset & 0xFF) + Hex2(type);
    for (char b : data) {
        sum += static_cast<unsigned char>(b);
        line += Hex2(static_cast<unsigned char>(b));
    }
    return line + Hex2(0x100 - (sum & 0xFF));
}

QString IntelHexData(std::uint16_t offset, const QByteArray& data)
{
    return IntelHexRecord(0x00, offset, data);
}

QString IntelHexExtendedLinear(std::uint16_t upper)
{
    return IntelHexRecord(0x04, 0, BigEndianWord(upper));
}

QString IntelHexExtendedSegment(std::uint16_t segment)
{
    return IntelHexRecord(0x02, 0, BigEndianWord(segment));
}

QString SRecord(int type, std::uint32_t address, const QByteArray& data)
{
    // S0, S1, S5, S9: 16-bit address; S2, S8: 24-bit; S3, S7: 32-bit.
    const int addressBytes = (type == 2 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    // count includes the checksum byte, and the checksum is the complement of the sum's low byte.
    // An S7 at 0xFFFC0000 has count 5 and sum 0x200, so it prints FF.
    const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    unsigned sum = count;
    QString line = QStringLiteral("S%1").arg(type) + Hex2(count);
    // Address bytes go out most significant first; bits above addressBytes are dropped.
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned byte = (address >> (8 * i)) & 0xFF;
        sum += byte;
        line += Hex2(byte);
    }
    for (char b : data) {
        sum += static_cast<unsigned char>(b);
        line += Hex2(static_cast<unsigned char>(b));
    }
    return line + Hex2(~sum);
}

QByteArray Ramp(int n, int start)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        // start + i wraps past 0xFF: Ramp(3, 0xFF) gives FF 00 01.
        bytes[i] = static_cast<char>(start + i);
    }
    return bytes;
}

QString WithCharAt(QString line, int position, QChar c)
{
    // position counts from 1.
    line[position - 1] = c;
    return line;
}

QString WithBadChecksum(QString line)
{
    const unsigned good = line.right(2).toUInt(nullptr, 16);
    line.chop(2);
    // Adds one to the parsed checksum, and Hex2 wraps FF to 00, so the new checksum never matches
    // the old one.
    return line + Hex2(good + 1);
}

}  // namespace kx4::test
