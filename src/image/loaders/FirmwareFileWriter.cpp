/*
 * Turns a flash window into S-record or Intel HEX text and writes it to disk. RecordText builds
 * each record's hex digits and keeps the running byte sum that each format turns into its
 * checksum. ForEachRecord walks the window in 256-byte units and hands each selected unit on in
 * 32-byte pieces with their absolute addresses. WriteFirmwareFile picks the format by extension,
 * as the loader does, and passes the text to WriteFileAtomically.
 */
#include "FirmwareFileWriter.h"

#include "FirmwareFileLoader.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace kx4 {
namespace {

constexpr std::size_t kUnitBytes = 256;
constexpr std::size_t kRecordDataBytes = 32;  // 8 records per unit; never across a 64 KiB boundary
constexpr int kMaxHeaderBytes = 64;
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// One record's hexadecimal digits with the running byte sum.
class RecordText {
public:
    // Two upper-case digits per byte (0x0A gives "0A"), and the sum wraps modulo 256.
    void Byte(std::uint8_t byte)
    {
        text_ += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        sum_ = static_cast<std::uint8_t>(sum_ + byte);
    }
    void Bytes(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t byte : bytes) {
            Byte(byte);
        }
    }
    void Word(std::uint32_t value, int bytes)
    {
        // Most significant byte first: value 0x1234 with 2 bytes emits 12, then 34.
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
            Byte(static_cast<std::uint8_t>((value >> shift) & 0xFF));
        }
    }
    std::uint8_t Sum() const { return sum_; }
    const QByteArray& Text() const { return text_; }

private:
    QByteArray text_;
    std::uint8_t sum_ = 0;
};

// S-record: type, count (address, data and checksum bytes), address, data, and the
// ones' complement of the sum of count, address and data.
QByteArray SRecord(char type, int addressBytes, std::uint32_t address, std::span<const std::uint8_t> data)
{
    RecordText record;
    // An S3 record with 32 data bytes has a count of 4 + 32 + 1 = 37 (0x25).
    record.Byte(static_cast<std::uint8_t>(addressBytes + static_cast<int>(data.size()) + 1));
    record.Word(address, addressBytes);
    record.Bytes(data);
    // A sum of 0x5A gives the checksum 0xA5.
    const auto checksum = static_cast<std::uint8_t>(~record.Sum());
    record.Byte(checksum);
    return QByteArray("S") + type + record.Text() + kLineEnd;
}

// Intel HEX: length, 16-bit offset, type, data, and the two's complement of their sum.
QByteArray HexRecord(std::uint8_t type, std::uint16_t offset, std::span<const std::uint8_t> data)
{
    RecordText record;
    record.Byte(static_cast<std::uint8_t>(data.size()));
    record.Word(offset, 2);
    record.Byte(type);
    record.Bytes(data);
    // A sum of 0x10 gives 0xF0; a sum of 0 gives 0x100, which the cast turns into 0.
    const auto checksum = static_cast<std::uint8_t>(0x100 - record.Sum());
    record.Byte(checksum);
    return ':' + record.Text() + kLineEnd;
}

bool HoldsData(std::span<const std::uint8_t> unit)
{
    // A unit counts as data when any byte differs from the erased value.
    return std::any_of(unit.begin(), unit.end(), [](std::uint8_t b) { return b != FirmwareImage::kErased; });
}

// Calls fn(address, bytes) for each 32-byte piece of the window's units that `take` selects.
template <typename Take, typename Fn>
void ForEachRecord(const FlashWindow& window, Take take, Fn fn)
{
    for (std::size_t unitAt = 0; unitAt < window.bytes.size(); unitAt += kUnitBytes) {
        // The last unit may be short: a 600-byte window gives units of 256, 256 and 88, and the 88
        // splits into pieces of 32, 32 and 24.
        const auto unit = window.bytes.subspan(unitAt, std::min(kUnitBytes, window.bytes.size() - unitAt));
        if (!take(unit)) {
            continue;
        }
        for (std::size_t at = 0; at < unit.size(); at += kRecordDataBytes) {
            fn(window.startAddress + static_cast<std::uint32_t>(unitAt + at),
               unit.subspan(at, std::min(kRecordDataBytes, unit.size() - at)));
        }
    }
}

}  // namespace

QByteArray SRecordHeaderText(const FirmwareFileOrigin& origin)
{
    QByteArray version = origin.romVersion;
    for (char& c : version) {
        // Non-printable bytes become '?' before trimming, so only spaces at the ends are removed.
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return ("KX4 ROM " + version.trimmed() + ' ' + origin.read.toString(Qt::ISODate).toLatin1()).left(kMaxHeaderBytes);
}

QByteArray FormatSRecords(const FlashWindow& window, const QByteArray& header)
{
    // The header is cut again because callers may pass any text; 2 + 64 + 1 keeps the S0 count
    // within one byte.
    const QByteArray headerBytes = header.left(kMaxHeaderBytes);
    QByteArray text = SRecord('0', 2, 0,
                              std::span(reinterpret_cast<const std::uint8_t*>(headerBytes.constData()),
                                        static_cast<std::size_t>(headerBytes.size())));
    ForEachRecord(window, HoldsData, [&text](std::uint32_t address, std::span<const std::uint8_t> data) {
        text += SRecord('3', 4, address, data);
    });
    // The S7 end record carries address 0 and no data.
    return text + SRecord('7', 4, 0, {});
}

QByteArray FormatIntelHex(const FlashWindow& window)
{
    constexpr std::uint8_t kData = 0x00;
    constexpr std::uint8_t kEnd = 0x01;
    constexpr std::uint8_t kExtendedLinearAddress = 0x04;
    QByteArray text;
    std::uint32_t upper = 0;
    bool upperStated = false;
    const auto all = [](std::span<const std::uint8_t>) { return true; };
    ForEachRecord(window, all, [&](std::uint32_t address, std::span<const std::uint8_t> data) {
        // An 04 record comes before the first data record and whenever the upper 16 address bits
        // change: going from 0x0001FFE0 to 0x00020000 emits one with the bytes 00 02.
        if (!upperStated || address >> 16 != upper) {
            upper = address >> 16;
            upperStated = true;
            const std::array<std::uint8_t, 2> word{static_cast<std::uint8_t>(upper >> 8),
                                                   static_cast<std::uint8_t>(upper & 0xFF)};
            text += HexRecord(kExtendedLinearAddress, 0, word);
        }
        // The data record carries only the low 16 address bits; the last 04 record supplies the
        // rest.
        text += HexRecord(kData, static_cast<std::uint16_t>(address & 0xFFFF), data);
    });
    return text + HexRecord(kEnd, 0, {});
}

FileWriteResult WriteFirmwareFile(const QString& path, const FlashWindow& window, const FirmwareFileOrigin& origin,
                                  ExistingFile existing)
{
    switch (FirmwareFileKindOf(path)) {
        case FirmwareFileKind::SRecord:
            return WriteFileAtomically(path, FormatSRecords(window, SRecordHeaderText(origin)), existing);
        case FirmwareFileKind::IntelHex:
            return WriteFileAtomically(path, FormatIntelHex(window), existing);
        case FirmwareFileKind::Unknown:
            break;
    }
    // The refusal has ok false and names the path; nothing is written.
    FileWriteResult refused;
    refused.path = path;
    refused.error =
        QCoreApplication::translate("kx4::FirmwareFileWriter", "%1: .mot か .hex のファイル名にしてください").arg(path);
    return refused;
}

}  // namespace kx4
