/*
 * Carries the R/W's EEPROM settings across a re-initialisation. Run reads the factory and
 * whole-EEPROM blocks, hands them to the keepBackup hook, re-initialises the EEPROM, and then
 * MergeAndWriteBack runs. MergeAndWriteBack reads the fresh factory block, keeps its defaults at a
 * few offsets, writes the saved copies back and reads each block back to compare. WriteBack runs
 * the same merge from given blocks, without reading the old settings or re-initialising. The steps
 * are numbered 1 to 9, and failedStep_ names the one that failed.
 */
#include "SettingsCarryOver.h"

#include "ByteLink.h"
#include "EepromCommands.h"

#include <algorithm>
#include <span>

namespace kx4 {
namespace {

constexpr std::uint8_t kSelector = 1;
// The number of bytes compared and merged (124 by the comments below), which can be fewer than the
// copies hold.
constexpr int kReadBytes = SettingsCarryOver::kWords * eeprom::kWordBytes;

// The whole-EEPROM copy goes back in the four parts the firmware writes.
struct BlockPart {
    int block;
    int fromByte;
    int words;
};
// Block 2 runs from byte 60 to 137, past the 124 bytes read and over block 3's part;
// the zero-filled copy makes those 14 bytes zeros.
constexpr std::array<BlockPart, 4> kAllBlockParts{{{0, 0, 20}, {1, 40, 10}, {2, 60, 39}, {3, 76, 24}}};

}  // namespace

SettingsCarryOver::SettingsCarryOver(ByteLink& link, bool initScanMode, Hooks hooks)
    : link_(link), initScanMode_(initScanMode), hooks_(std::move(hooks))
{
}

bool SettingsCarryOver::TakesFreshDefault(int offset)
{
    // These offsets take the values the re-initialised EEPROM holds: 50, 51, 62, 63, and 78 up to
    // the last byte read.
    return offset == 50 || offset == 51 || offset == 62 || offset == 63 || (offset >= 78 && offset < kReadBytes);
}

bool SettingsCarryOver::Step(int number, bool ok)
{
    // The chains built with && stop at the first false step, so only the first failing step's
    // number is recorded.
    if (!ok) {
        failedStep_ = number;
    }
    return ok;
}

bool SettingsCarryOver::Run()
{
    failedStep_ = 0;
    backupRefused_ = false;
    // The copies are zero-filled first, so bytes past those read are zeros when block 2's part
    // runs over them.
    savedFactory_.fill(0);
    savedAll_.fill(0);
    fresh_.fill(0);
    EepromCommands eeprom(link_);
    const bool saved = Step(1, eeprom.ReadEeprom(eeprom::kFactoryBlock, kSelector, savedFactory_, kWords) != 0) &&
                       Step(2, eeprom.ReadEeprom(eeprom::kAllBlock, kSelector, savedAll_, kWords) != 0);
    if (!saved) {
        return false;
    }
    // Nothing is re-initialised before the old settings are kept somewhere safe.
    const auto readBytes = static_cast<std::size_t>(kReadBytes);
    // When the backup hook refuses, the EEPROM is not re-initialised and no step number is set;
    // backupRefused_ tells the two failures apart.
    if (hooks_.keepBackup &&
        !hooks_.keepBackup(std::span(savedFactory_).first(readBytes), std::span(savedAll_).first(readBytes))) {
        backupRefused_ = true;
        return false;
    }
    // The gate is held from the re-initialisation to the last read-back, and is released on
    // return.
    const CancelGate::Hold writeBack(hooks_.gate);
    return Step(3, eeprom.InitEeprom(true, initScanMode_) != 0) && MergeAndWriteBack();
}

bool SettingsCarryOver::WriteBack(std::span<const std::uint8_t> factoryBlock, std::span<const std::uint8_t> allBlock)
{
    failedStep_ = 0;
    backupRefused_ = false;
    savedFactory_.fill(0);
    savedAll_.fill(0);
    fresh_.fill(0);
    // A shorter span leaves the rest of the copy zero; a longer span is cut to kReadBytes.
    std::copy_n(factoryBlock.begin(), std::min<std::size_t>(factoryBlock.size(), kReadBytes), savedFactory_.begin());
    std::copy_n(allBlock.begin(), std::min<std::size_t>(allBlock.size(), kReadBytes), savedAll_.begin());
    const CancelGate::Hold writeBack(hooks_.gate);
    return MergeAndWriteBack();
}

bool SettingsCarryOver::MergeAndWriteBack()
{
    EepromCommands eeprom(link_);
    if (!Step(4, eeprom.ReadEeprom(eeprom::kFactoryBlock, kSelector, fresh_, kWords) != 0)) {
        return false;
    }
    // This step cannot fail, so it is never recorded in failedStep_.
    KeepFreshDefaults();  // step 5
    return Step(6, eeprom.WriteEeprom(eeprom::kAllBlock, kSelector, savedFactory_, kWords) != 0) &&
           Step(7, WriteSavedAllBlock()) && Step(8, ReadBack(eeprom::kFactoryBlock, savedFactory_)) &&
           Step(9, ReadBack(eeprom::kAllBlock, savedAll_));
}

void SettingsCarryOver::KeepFreshDefaults()
{
    for (int offset = 0; offset < kReadBytes; ++offset) {
        if (TakesFreshDefault(offset)) {
            const auto i = static_cast<std::size_t>(offset);
            savedFactory_[i] = fresh_[i];
            savedAll_[i] = fresh_[i];
        }
    }
}

bool SettingsCarryOver::WriteSavedAllBlock()
{
    EepromCommands eeprom(link_);
    const std::span<const std::uint8_t> all(savedAll_);
    // all_of stops at the first part that fails, so the parts after it are not written. For
    // example, the part {2, 60, 39} writes 39 words starting at byte 60.
    return std::all_of(kAllBlockParts.begin(), kAllBlockParts.end(), [&](const BlockPart& part) {
        const auto from = static_cast<std::size_t>(part.fromByte);
        return eeprom.WriteEeprom(part.block, kSelector, all.subspan(from), part.words) != 0;
    });
}

bool SettingsCarryOver::ReadBack(int block, const Copy& expected)
{
    // Reuses fresh_ as the read buffer; this is possible because the merge has already used its
    // values.
    if (EepromCommands(link_).ReadEeprom(block, kSelector, fresh_, kWords) == 0) {
        return false;
    }
    return std::equal(fresh_.begin(), fresh_.begin() + kReadBytes, expected.begin());
}

bool RestoreReaderSettings(ByteLink& link, bool initScanMode)
{
    // Without hooks, no backup is taken before the re-initialisation.
    return SettingsCarryOver(link, initScanMode).Run();
}

}  // namespace kx4
