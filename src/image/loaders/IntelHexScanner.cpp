/*
 * Reads Intel HEX text one line at a time and writes the data of each record whose checksum
 * matches into the image through WindowWriter. Extended segment and extended linear address
 * records set two bases that persist in the scanner, and each later data record adds both to its
 * 16-bit offset. A failed checksum marks the result bad but the walk goes on. A record that lands
 * out of range ends the walk, because ScanLine's false return stops ForEachTextLine.
 */
#include "HexField.h"
#include "RecordScan.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kx4 {
namespace {

// Values of the two-digit type field at positions 8-9; any other type reaches the default case and
// the line is skipped.
enum RecordType : std::uint32_t {
    kData = 0x00,
    kExtendedSegmentAddress = 0x02,
    kExtendedLinearAddress = 0x04,
};

// Longer records are not Intel HEX as the device tools write it; they are ignored.
constexpr std::uint32_t kMaxDataLength = 128;

// Two's complement of the running byte sum, so that sum plus checksum is 0 mod 256: a sum of 0x46
// expects 0xBA, and a sum of 0 expects 0, since 0x100 wraps when cast to uint8_t.
constexpr std::uint8_t ExpectedChecksum(std::uint8_t sum)
{
    return static_cast<std::uint8_t>(0x100 - sum);
}

// Adds the high and low byte of a 16-bit field as the checksum counts them: 0x1234 gives 0x12 +
// 0x34 = 0x46.
constexpr std::uint8_t SumOfWord(std::uint32_t word)
{
    return static_cast<std::uint8_t>((word & 0xFF) + (word >> 8));
}

template <typename Ch>
class IntelHexScanner {
public:
    explicit IntelHexScanner(WindowWriter& writer) : writer_(writer) {}

    // Positions are 1-based; the ':' in position 1 is not examined.
    bool ScanLine(std::basic_string_view<Ch> line)
    {
        const std::uint32_t length = HexFieldValue(line, 2, 2);
        const std::uint32_t offset = HexFieldValue(line, 4, 4);
        const std::uint32_t type = HexFieldValue(line, 8, 2);
        // The sum is only checked in the case that handles the type. An oversized or unknown
        // record is dropped without its checksum being read.
        auto sum = static_cast<std::uint8_t>(length + SumOfWord(offset) + type);
        // Keeps ScanData within data_, which holds kMaxDataLength bytes.
        if (length > kMaxDataLength) {
            return true;
        }
        switch (type) {
            case kExtendedSegmentAddress: {
                const std::uint32_t segment = HexFieldValue(line, 10, 4);
                sum = static_cast<std::uint8_t>(sum + SumOfWord(segment));
                segmentBase_ = segment;  // a bad record leaves the base unscaled
                if (HexFieldValue(line, 14, 2) == ExpectedChecksum(sum)) {
                    segmentBase_ = segment * 16;
                } else {
                    scan_.ok = false;
                }
                return true;
            }
            case kExtendedLinearAddress: {
                // RX flash sits at 0xFFxxxxxx, which only these records can reach; a
                // bad one fails the load and leaves the upper bits as they were.
                const std::uint32_t upper = HexFieldValue(line, 10, 4);
                sum = static_cast<std::uint8_t>(sum + SumOfWord(upper));
                if (HexFieldValue(line, 14, 2) == ExpectedChecksum(sum)) {
                    // Upper 0xFFF8 gives a base of 0xFFF80000.
                    linearBase_ = upper << 16;
                } else {
                    scan_.ok = false;
                }
                return true;
            }
            case kData:
                return ScanData(line, length, offset, sum);
            default:
                return true;
        }
    }

    RecordScan Result() const { return scan_; }

private:
    bool ScanData(std::basic_string_view<Ch> line, std::uint32_t length, std::uint32_t offset, std::uint8_t sum)
    {
        for (std::uint32_t j = 0; j < length; ++j) {
            // Data pairs start at position 10, so byte j sits at 10 + 2j, and the checksum follows
            // at 10 + 2 * length.
            data_[j] = static_cast<std::uint8_t>(HexFieldValue(line, 10 + 2 * j, 2));
            sum = static_cast<std::uint8_t>(sum + data_[j]);
        }
        if (HexFieldValue(line, 10 + 2 * length, 2) != ExpectedChecksum(sum)) {
            scan_.ok = false;
            // True keeps the walk going, so later good records are still placed.
            return true;
        }
        // Files with type 04 records normally leave the segment base at 0.
        const std::uint32_t address = linearBase_ + offset + segmentBase_;
        if (writer_.Place(address, std::span(data_).first(length)) == WindowWriter::Placement::OutOfRange) {
            scan_.ok = false;
            scan_.outOfRange = true;
            // False stops ForEachTextLine, so no later line is read.
            return false;
        }
        return true;
    }

    WindowWriter& writer_;
    RecordScan scan_;
    std::uint32_t segmentBase_ = 0;
    std::uint32_t linearBase_ = 0;
    std::array<std::uint8_t, kMaxDataLength> data_{};
};

template <typename Ch>
RecordScan Scan(std::basic_string_view<Ch> text, WindowWriter& writer)
{
    // A new scanner for each pass, so both bases start at 0.
    IntelHexScanner<Ch> scanner(writer);
    ForEachTextLine(text, [&scanner](std::basic_string_view<Ch> line) { return scanner.ScanLine(line); });
    return scanner.Result();
}

}  // namespace

RecordScan ScanIntelHexRecords(const TextLines& lines, WindowWriter& writer)
{
    return lines.IsWide() ? Scan(lines.WideText(), writer) : Scan(lines.NarrowText(), writer);
}

}  // namespace kx4
