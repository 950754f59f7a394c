/*
 * Erases, programs, verifies and reads back the flash user area through BootProtocol, one
 * fixed-size unit at a time, and compares the CRC the boot program reports. Programming and
 * verification walk the firmware image from position 0 in step with the flash address, reading
 * each unit into ChunkBuffer. Units holding only erased bytes are skipped, yet the image still
 * advances for them. Memory reads land in the protocol's BootResponseBuffer and are checked there
 * before their data are used. The progress view may be null.
 */
#include "FlashOperations.h"

#include "BootProtocol.h"
#include "BootTexts.h"
#include "ByteLink.h"
#include "FirmwareImage.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace kx4 {
namespace {

constexpr int kUnitReadTries = 3;  // memory reads of one unit, read-back and whole-area read alike
constexpr std::uint8_t kUserArea = 0x01;
constexpr int kMemReadDataOffset = 5;  // code and four-byte size precede the data

// Percentage of units done, truncated: 3 of 12 gives 25. A total of zero shows nothing rather than
// dividing by zero.
void ShowProgress(FlashProgressView* view, std::uint32_t done, std::uint32_t total)
{
    if (view != nullptr && total != 0) {
        view->SetProgress(static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
    }
}

void ShowAddress(FlashProgressView* view, std::uint32_t address)
{
    if (view != nullptr) {
        view->SetAddressText(HexDigits(address, 8));
    }
}

void ResetProgress(FlashProgressView* view)
{
    if (view != nullptr) {
        view->SetProgress(0);
    }
}

}  // namespace

FlashOperations::FlashOperations(BootProtocol& protocol)
    : protocol_(protocol), link_(protocol.Link()), image_(protocol.Image())
{
}

std::uint32_t FlashOperations::UnitCount(const FirmwareImage& image, bool keepTop)
{
    // Computed in 64 bits so that a window spanning the whole 32-bit address space, whose size is
    // 2^32, does not wrap to 0.
    const std::uint64_t window = std::uint64_t{image.RomEndAddress()} - image.RomStartAddress() + 1;
    // The kept top is clamped to the window, so a smaller window covers nothing instead of
    // wrapping; the division drops any remainder smaller than one unit.
    const std::uint64_t covered = keepTop ? window - std::min<std::uint64_t>(window, kKeptTopBytes) : window;
    return static_cast<std::uint32_t>(covered / kUnitBytes);
}

bool FlashOperations::HoldsData(const FirmwareImage& image, bool keepTop)
{
    // Only the bytes the units cover count, so data in the kept top or in a trailing partial unit
    // do not make the image count as holding data.
    const std::size_t covered = std::size_t{UnitCount(image, keepTop)} * kUnitBytes;
    const std::span<const std::uint8_t> bytes = image.Bytes();
    // Bytes past the buffer's end read as erased.
    return std::any_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(covered, bytes.size())),
                       [](std::uint8_t b) { return b != FirmwareImage::kErased; });
}

bool FlashOperations::EraseUserArea(FlashProgressView* view, bool keepTop)
{
    ResetProgress(view);
    // A blank area needs no erasure and counts as success; otherwise the erase selection must be
    // accepted before any block erase.
    if (protocol_.UserAreaBlankCheck()) {
        link_.WriteLog(QStringLiteral("User ROM : BLANK"), false);
        return true;
    }
    link_.WriteLog(QStringLiteral("User ROM : NO BLANK"), false);
    if (!protocol_.SelErase()) {
        link_.WriteLog(QCoreApplication::translate("kx4::FlashOperations", "NG: 消去選択"), false);
        return false;
    }
    const bool erased = protocol_.Profile().erase == EraseAddressing::ByAddress ? EraseBlocksByAddress(view, keepTop)
                                                                                : EraseBlocksByNumber(view, keepTop);
    link_.WriteLog(erased ? QCoreApplication::translate("kx4::FlashOperations", "OK: 消去")
                          : QCoreApplication::translate("kx4::FlashOperations", "NG: 消去"),
                   false);
    return erased;
}

bool FlashOperations::EraseBlocksByAddress(FlashProgressView* view, bool keepTop)
{
    const FirmwareImage& image = image_;
    const std::uint32_t blockBytes = protocol_.Profile().eraseBlockBytes;
    // Counts the blocks of a window whose size is a whole number of blocks: 0xFFF00000 to
    // 0xFFFFFFFF with 0x1000-byte blocks gives 0xFF + 1 = 256.
    const std::uint32_t windowBlocks = (image.RomEndAddress() - image.RomStartAddress()) / blockBytes + 1;
    const std::uint32_t keptBlocks = keepTop ? kKeptTopBytes / blockBytes : 0;
    const std::uint32_t blocks = windowBlocks - std::min(windowBlocks, keptBlocks);
    // Blocks run from the top of the window (or below the kept top) downward.
    std::uint32_t address = image.RomEndAddress() - keptBlocks * blockBytes - blockBytes + 1;
    bool erased = true;
    // Starts at the lowest address of the highest block to erase: with the end at 0xFFFFFFFF,
    // 0x1000-byte blocks and no kept top this is 0xFFFFF000. Each pass then moves one block down.
    for (std::uint32_t i = 0; i < blocks; ++i) {
        if (!protocol_.BlockEraseAt(address)) {
            // The line names the block index, not its address.
            link_.WriteLog(
                QCoreApplication::translate("kx4::FlashOperations", "%1Erase 失敗 : 0x%2").arg(i).arg(HexDigits(i, 8)),
                false);
            erased = false;
            break;
        }
        address -= blockBytes;
        ShowProgress(view, i + 1, blocks);
    }
    // The end of erasure closes the run whether every block went or not.
    protocol_.BlockEraseAt(kEndAddress);
    return erased;
}

bool FlashOperations::EraseBlocksByNumber(FlashProgressView* view, bool keepTop)
{
    const McuProfile& profile = protocol_.Profile();
    // With keepTop, the blocks numbered below eraseFirstBlockKeepingTop are not erased; count is
    // the number of blocks the loop tries, and it scales the progress.
    const int first = keepTop ? profile.eraseFirstBlockKeepingTop : 0;
    const int count = profile.eraseBlockCount - first;
    bool erased = true;
    for (int block = first; block < profile.eraseBlockCount; ++block) {
        if (!protocol_.BlockErase(static_cast<std::uint8_t>(block))) {
            link_.WriteLog(QCoreApplication::translate("kx4::FlashOperations", "%1Erase 失敗").arg(block), false);
            erased = false;
            break;
        }
        link_.WriteLog(QCoreApplication::translate("kx4::FlashOperations", "%1Erase 成功").arg(block), false);
        ShowProgress(view, static_cast<std::uint32_t>(block + 1 - first), static_cast<std::uint32_t>(count));
    }
    // Closes the erase run whether or not every block succeeded; its own result is not examined.
    protocol_.BlockErase(kEndBlock);
    return erased;
}

bool FlashOperations::ReadNextUnit()
{
    // Fills ChunkBuffer with the image's next unit; the result tells whether that unit holds
    // anything other than erased bytes.
    image_.Read(ChunkBuffer);
    return std::any_of(ChunkBuffer.begin(), ChunkBuffer.end(),
                       [](std::uint8_t b) { return b != FirmwareImage::kErased; });
}

bool FlashOperations::PrepareUnit(std::uint32_t index, std::uint32_t units, std::uint32_t address, QByteArray& packet)
{
    // Past the last unit nothing is read, so the image position does not move. A packet is built
    // only for a unit that holds data.
    if (index >= units || !ReadNextUnit()) {
        return false;
    }
    BuildProgramPacket(packet, address, ChunkBuffer);
    return true;
}

bool FlashOperations::ProgramUserArea(FlashProgressView* view, bool keepTop)
{
    ResetProgress(view);
    if (!protocol_.SelUserArea()) {
        link_.WriteLog(QCoreApplication::translate("kx4::FlashOperations", "NG: ユーザ領域書き込み選択"), false);
        return false;
    }
    FirmwareImage& image = image_;
    image.SetPosition(0);
    std::uint32_t address = image.RomStartAddress();
    const std::uint32_t units = UnitCount(image, keepTop);
    bool written = true;
    // Erased flash already holds a unit of all 0xFF: it is not sent.
    bool holdsData = PrepareUnit(0, units, address, unitPacket_);
    // Unit 0 was prepared before the loop, and each pass prepares unit i + 1, so every unit is
    // read from the image exactly once, in address order.
    for (std::uint32_t i = 0; i < units; ++i) {
        ShowAddress(view, address);
        if (holdsData) {
            const Deadline ackBudget = protocol_.SendProgramPacket(unitPacket_);
            // The next packet is ready before this unit's acknowledgement comes.
            holdsData = PrepareUnit(i + 1, units, address + kUnitBytes, nextUnitPacket_);
            // The acknowledgement's budget started when the packet went out, so the time spent
            // preparing the next packet counts against it.
            if (!protocol_.WaitAck(bootcode::kAck, ackBudget)) {
                link_.WriteLog(QCoreApplication::translate("kx4::FlashOperations", "Write 失敗"), false);
                written = false;
                break;
            }
        } else {
            // A skipped unit still advances the image, which keeps it in step with the address.
            holdsData = PrepareUnit(i + 1, units, address + kUnitBytes, nextUnitPacket_);
        }
        // The prepared packet becomes the current one; after a skipped unit the buffer holds an
        // old packet, and holdsData being false keeps it from being sent.
        std::swap(unitPacket_, nextUnitPacket_);
        address += kUnitBytes;
        ShowProgress(view, i + 1, units);
    }
    if (!written) {
        link_.WriteLog(QStringLiteral("NG: Prog"), false);
        return false;
    }
    // The end-of-data write closes programming; it goes out only after every unit was
    // acknowledged, and its result is not examined.
    protocol_.Write256Bytes(kEndAddress, {});
    link_.WriteLog(QStringLiteral("OK: Prog"), false);
    return true;
}

bool FlashOperations::ReadUnit(std::uint32_t address, bool alternativeRead, const UnitCheck& accept)
{
    const BootBuffer& reply = protocol_.BootResponseBuffer;
    // Up to kUnitReadTries reads, stopped early by cancellation; a failed read, a reply of the
    // wrong length or a rejection by accept each use up one try.
    for (int attempt = 0; attempt < kUnitReadTries && !link_.Cancelled(); ++attempt) {
        if (!protocol_.MemRead(kUserArea, address, kUnitBytes, alternativeRead)) {
            link_.WriteLog(QCoreApplication::translate("kx4::FlashOperations", "Read 失敗"), false);
            continue;
        }
        // A full reply holds the code, the four-byte size, one unit of data and a checksum byte.
        if (reply.length == static_cast<int>(kMemReadDataOffset + kUnitBytes + 1) &&
            accept(std::span(reply.bytes).subspan(kMemReadDataOffset, kUnitBytes))) {
            return true;
        }
    }
    return false;
}

bool FlashOperations::VerifyUserArea(FlashProgressView* view, bool keepTop)
{
    ResetProgress(view);
    FirmwareImage& image = image_;
    image.SetPosition(0);
    std::uint32_t address = image.RomStartAddress();
    const std::uint32_t units = UnitCount(image, keepTop);
    bool verified = true;
    for (std::uint32_t i = 0; i < units; ++i) {
        ShowAddress(view, address);
        // A unit of all 0xFF is not read back; it counts as verified.
        if (ReadNextUnit()) {
            // The read-back of a keep-top run uses the alternative memory read.
            verified = ReadUnit(address, keepTop, [this](std::span<const std::uint8_t> data) {
                return std::equal(ChunkBuffer.begin(), ChunkBuffer.end(), data.begin());
            });
        }
        address += kUnitBytes;
        // verified changes only at units that hold data, so the loop stops right after the first
        // unit that was not read back equal, and that unit's address is the last one shown.
        if (!verified) {
            break;
        }
        ShowProgress(view, i + 1, units);
    }
    link_.WriteLog(verified ? QStringLiteral("OK: Verify") : QStringLiteral("NG: Verify"), false);
    return verified;
}

FlashReadResult FlashOperations::ReadUserArea(FlashProgressView* view, const std::function<bool()>& stopRequested)
{
    ResetProgress(view);
    FlashReadResult result;
    result.startAddress = image_.RomStartAddress();
    const std::uint32_t units = UnitCount(image_, false);
    result.bytes.resize(std::size_t{units} * kUnitBytes);
    // Nothing of a read that did not finish is handed on.
    const auto endAt = [&](std::uint32_t address, FlashReadOutcome outcome) {
        // Records why and where the read stopped and empties the bytes, so a caller never receives
        // a partly filled image.
        result.outcome = outcome;
        result.failedAddress = address;
        result.bytes.clear();
        link_.WriteLog(QStringLiteral("NG: Read"), false);
        return result;
    };
    std::uint32_t address = result.startAddress;
    for (std::uint32_t i = 0; i < units; ++i, address += kUnitBytes) {
        if (stopRequested && stopRequested()) {
            return endAt(address, FlashReadOutcome::Cancelled);
        }
        ShowAddress(view, address);
        const auto unit = std::span(result.bytes).subspan(std::size_t{i} * kUnitBytes, kUnitBytes);
        // Copies straight into this unit's slice of the result and always accepts, so only a
        // failed read or a wrong reply length makes ReadUnit try again.
        const bool read = ReadUnit(address, false, [unit](std::span<const std::uint8_t> data) {
            std::copy(data.begin(), data.end(), unit.begin());
            return true;
        });
        if (!read) {
            // A cancelled link is reported as Cancelled rather than Failed, together with the
            // address of the unit that was not read.
            return endAt(address, link_.Cancelled() ? FlashReadOutcome::Cancelled : FlashReadOutcome::Failed);
        }
        ShowProgress(view, i + 1, units);
    }
    result.outcome = FlashReadOutcome::Read;
    link_.WriteLog(QStringLiteral("OK: Read"), false);
    return result;
}

bool FlashOperations::CheckImageCrc()
{
    link_.FlushRx();
    link_.SendBytes(BareCommand(bootcode::kImageCrc));
    // The reply is three bytes: the command code echoed, then the CRC high byte and low byte.
    if (!protocol_.WaitRxCount(Timing().bootReply, 3)) {
        return false;
    }
    if (link_.ReadRxByte() != bootcode::kImageCrc) {
        return false;
    }
    const std::uint8_t high = link_.ReadRxByte();
    const std::uint8_t low = link_.ReadRxByte();
    // Big-endian: 0x12 then 0x34 give 0x1234, which must equal the image's own checksum.
    const auto crc = static_cast<std::uint16_t>((high << 8) | low);
    link_.WriteLog(QStringLiteral("CRC Data: 0x%1").arg(HexDigits(crc, 4)), false);
    return crc == image_.ImageChecksum();
}

bool FlashOperations::RestartReader()
{
    // The boot program acknowledges this command by echoing the command code, not with kAck.
    return protocol_.BootCommandAck(bootcode::kRestartReader, bootcode::kRestartReader);
}

}  // namespace kx4
