#include "HexField.h"
#include "RecordScan.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kx4 {
namespace {

// The count field covers the address bytes, the data bytes and the checksum byte.
struct DataRecordLayout {
    std::uint32_t addressBytes;
    std::uint32_t countOverhead;    // count minus number of data bytes
    std::uint32_t keptAddressBits;  // bits of the previous load address the record keeps
};

// S2 replaces bits 23-0 and keeps bits 31-24 from earlier records; S3 replaces all.
constexpr DataRecordLayout kS2{3, 4, 0xFF000000};
constexpr DataRecordLayout kS3{4, 5, 0};
constexpr std::uint8_t kGoodRecordSum = 0xFF;
constexpr std::size_t kMaxDataBytes = 0xFF;

template <typename Ch>
class SRecordScanner {
public:
    explicit SRecordScanner(WindowWriter& writer) : writer_(writer) {}

    // Positions are 1-based; the record type is compared exactly (upper-case S).
    bool ScanLine(std::basic_string_view<Ch> line)
    {
        if (line.size() < 2 || line[0] != Ch('S')) {
            return true;
        }
        if (line[1] == Ch('2')) {
            return ScanData(line, kS2);
        }
        if (line[1] == Ch('3')) {
            return ScanData(line, kS3);
        }
        return true;
    }

    RecordScan Result() const { return scan_; }

private:
    bool ScanData(std::basic_string_view<Ch> line, DataRecordLayout layout)
    {
        const std::uint32_t count = HexFieldValue(line, 3, 2);
        auto sum = static_cast<std::uint8_t>(count);

        std::uint32_t address = address_ & layout.keptAddressBits;
        std::size_t position = 5;
        for (std::uint32_t i = layout.addressBytes; i-- > 0; position += 2) {
            const std::uint32_t byte = HexFieldValue(line, position, 2);
            address |= byte << (8 * i);
            sum = static_cast<std::uint8_t>(sum + byte);
        }
        address_ = address;

        // A count below the overhead means no data; the checksum then follows the address.
        const std::size_t dataBytes = count > layout.countOverhead ? count - layout.countOverhead : 0;
        for (std::size_t j = 0; j < dataBytes; ++j, position += 2) {
            data_[j] = static_cast<std::uint8_t>(HexFieldValue(line, position, 2));
            sum = static_cast<std::uint8_t>(sum + data_[j]);
        }
        sum = static_cast<std::uint8_t>(sum + HexFieldValue(line, position, 2));
        if (sum != kGoodRecordSum) {
            scan_.ok = false;
            return true;
        }
        if (writer_.Place(address_, std::span(data_).first(dataBytes)) == WindowWriter::Placement::OutOfRange) {
            scan_.ok = false;
            scan_.outOfRange = true;
            return false;
        }
        return true;
    }

    WindowWriter& writer_;
    RecordScan scan_;
    std::uint32_t address_ = 0;
    std::array<std::uint8_t, kMaxDataBytes> data_{};
};

template <typename Ch>
RecordScan Scan(std::basic_string_view<Ch> text, WindowWriter& writer)
{
    SRecordScanner<Ch> scanner(writer);
    ForEachTextLine(text, [&scanner](std::basic_string_view<Ch> line) { return scanner.ScanLine(line); });
    return scanner.Result();
}

}  // namespace

RecordScan ScanSRecords(const TextLines& lines, WindowWriter& writer)
{
    return lines.IsWide() ? Scan(lines.WideText(), writer) : Scan(lines.NarrowText(), writer);
}

}  // namespace kx4
