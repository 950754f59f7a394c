#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

namespace kx4 {

class ByteLink;

// EEPROM blocks as the reader/writer's commands address them.
namespace eeprom {
inline constexpr int kFactoryBlock = 0xFE;  // the factory initial data
inline constexpr int kAllBlock = 0xFF;      // the whole EEPROM
inline constexpr int kWordBytes = 2;
// The length byte carries 2n + 4, so at most 125 words fit in one frame.
inline constexpr int kMaxWordsPerFrame = 125;
}  // namespace eeprom

// The three EEPROM commands of the reader/writer's firmware. Each is one request and
// one reply wait of at most the R/W reply time; results are 1 for success, 0 for no
// reply, a refused status or (for a read) a reply that does not repeat the request.
class EepromCommands {
public:
    explicit EepromCommands(ByteLink& link) : link_(link) {}

    // Init variant (0x71, plus 0x01 for ScanMode) loads the firmware's defaults;
    // the factory variant (0x6F) ignores the ScanMode flag.
    int InitEeprom(bool init, bool scanMode);
    // Reads `words` words of `block` into the first 2 * words bytes of `destination`.
    int ReadEeprom(int block, std::uint8_t selector, std::span<std::uint8_t> destination, int words);
    // Writes the first 2 * words bytes of `source` to `block`.
    int WriteEeprom(int block, std::uint8_t selector, std::span<const std::uint8_t> source, int words);

    static std::uint8_t ReadSubCommandOf(int block);
    static QString ReadLabelOf(int block);
    static QString WriteLabelOf(int block);
    static QByteArray InitFrame(bool init, bool scanMode);
    static QByteArray ReadFrame(int block, std::uint8_t selector, int words);
    static QByteArray WriteFrame(int block, std::uint8_t selector, std::span<const std::uint8_t> source, int words);

private:
    void LogRequest(const QString& label, const QByteArray& frame);

    ByteLink& link_;
};

}  // namespace kx4
