#pragma once

#include "FlashProgressView.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kx4 {

class BootProtocol;
class FirmwareImage;
class ByteLink;

enum class FlashReadOutcome {
    Read,
    Failed,     // a unit could not be read within its tries
    Cancelled,  // the operator stopped the exchange
};

// The user area as the boot program's memory read returned it: the whole window,
// or nothing at all (a read never yields an image with holes).
struct FlashReadResult {
    FlashReadOutcome outcome = FlashReadOutcome::Failed;
    std::uint32_t startAddress = 0;   // MCU address of bytes[0]
    std::vector<std::uint8_t> bytes;  // empty unless Read
    std::uint32_t failedAddress = 0;  // first address of the unit that failed
    bool Ok() const { return outcome == FlashReadOutcome::Read; }
};

// Erase, program, verify and CRC check of the user area in the boot program's
// program/erase command state. `keepTop` spares the top 16 KiB (0xFFFFC000 up),
// which hold what the reader/writer's firmware needs to come back after 0x9D.
class FlashOperations {
public:
    static constexpr std::uint32_t kUnitBytes = 256;
    static constexpr std::uint32_t kKeptTopBytes = 16384;

    explicit FlashOperations(BootProtocol& protocol);

    // The three area operations show their progress on `view` (may be null).
    // Blank check first; erases only a user area that is not blank.
    bool EraseUserArea(FlashProgressView* view, bool keepTop);
    // Writes the image in 256-byte units, skipping units of all 0xFF.
    bool ProgramUserArea(FlashProgressView* view, bool keepTop);
    // Reads back every unit that holds data, up to three reads per unit.
    bool VerifyUserArea(FlashProgressView* view, bool keepTop);
    // Reads the whole window of the configured MCU and ROM size (the kept top
    // included) in 256-byte units with the memory read of the read-back, each unit
    // tried as often as the verification tries it. Leaves the image untouched.
    // `stopRequested` (may be empty) is asked before every unit: true ends the read
    // as Cancelled while the link stays usable (for a restart that must follow).
    FlashReadResult ReadUserArea(FlashProgressView* view, const std::function<bool()>& stopRequested = {});
    // Asks the device for the CRC of its flash and compares it with the image's.
    bool CheckImageCrc();
    // Ends the boot-mode exchange; the reader/writer's firmware runs again. True
    // when the boot program acknowledged it (the update does not ask).
    bool RestartReader();

    // Number of 256-byte units programmed or verified.
    static std::uint32_t UnitCount(const FirmwareImage& image, bool keepTop);
    // Whether any byte of those units differs from erased flash (0xFF): an image
    // without one would leave the reader/writer erased and without firmware.
    static bool HoldsData(const FirmwareImage& image, bool keepTop);

private:
    bool EraseBlocksByAddress(FlashProgressView* view, bool keepTop);
    bool EraseBlocksByNumber(FlashProgressView* view, bool keepTop);
    // Reads the next unit of the image into ChunkBuffer; true if it holds data.
    bool ReadNextUnit();
    // Reads unit `index` of `units` (none past the last) and builds its packet in
    // `packet` when it holds data; true then.
    bool PrepareUnit(std::uint32_t index, std::uint32_t units, std::uint32_t address, QByteArray& packet);
    using UnitCheck = std::function<bool(std::span<const std::uint8_t>)>;
    // Up to three memory reads of the unit at `address`: a try counts when the reply
    // is complete, its checksum holds, it carries one unit and `accept` takes the
    // data. A cancelled exchange ends the tries. `alternativeRead` sends the memory
    // read with the command byte 0xFF.
    bool ReadUnit(std::uint32_t address, bool alternativeRead, const UnitCheck& accept);

    BootProtocol& protocol_;
    ByteLink& link_;
    FirmwareImage& image_;
    // The current image unit during programming and verification.
    std::array<std::uint8_t, kUnitBytes> ChunkBuffer{};
    // The packet on the wire and the next one, built while the device writes.
    QByteArray unitPacket_;
    QByteArray nextUnitPacket_;
};

}  // namespace kx4
