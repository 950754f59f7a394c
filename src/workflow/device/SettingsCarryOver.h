#pragma once

#include "CancelGate.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace kx4 {

class ByteLink;

// What carrying the settings across asks of its surroundings.
struct RestoreHooks {
    // Receives the two blocks read in steps 1 and 2 (124 bytes each) before the
    // EEPROM is re-initialised; false stops the restore there, the EEPROM untouched.
    // It may put other blocks in their place (a backup not yet written back), which
    // are then written back instead.
    std::function<bool(std::span<std::uint8_t> factoryBlock, std::span<std::uint8_t> allBlock)> keepBackup;
    // Held from the re-initialisation to the end of the read-back: a cancel then
    // waits until the settings are back.
    CancelGate* gate = nullptr;
};

// Carries the reader/writer's EEPROM settings across a firmware update: save the
// factory-init and whole-EEPROM blocks, let the new firmware re-initialise the
// EEPROM, write the saved values back except where the fresh defaults must stay, and
// read both blocks back to verify.
class SettingsCarryOver {
public:
    static constexpr int kCopySize = 256;
    static constexpr int kWords = 62;  // 124 bytes per read
    static constexpr int kSteps = 9;
    using Copy = std::array<std::uint8_t, kCopySize>;

    using Hooks = RestoreHooks;

    SettingsCarryOver(ByteLink& link, bool initScanMode, Hooks hooks = {});

    // Runs the nine steps, each only after the previous one succeeded; true when all
    // succeeded and both read-backs match.
    bool Run();
    // Writes saved blocks back without a re-initialisation (a backup put back): the
    // fresh-default words come from block 0xFE as the R/W holds it now, then steps 6
    // to 9 as in Run. `factoryBlock` and `allBlock` hold 124 bytes each.
    bool WriteBack(std::span<const std::uint8_t> factoryBlock, std::span<const std::uint8_t> allBlock);
    // The step (1..9) that failed in the last Run or WriteBack, 0 when none did.
    int FailedStep() const { return failedStep_; }
    // The last Run stopped because the blocks could not be kept.
    bool BackupRefused() const { return backupRefused_; }

    // The working copies; zero-filled at construction, so the block-2 write's bytes
    // past the 124 that were read are zeros.
    const Copy& SavedFactoryBlock() const { return savedFactory_; }
    const Copy& SavedAllBlock() const { return savedAll_; }
    const Copy& FreshDefaults() const { return fresh_; }

    // Whether byte `offset` of the 124 takes the re-initialised firmware's default:
    // words 25, 31 and 39 and words 40 to 61.
    static bool TakesFreshDefault(int offset);

private:
    bool Step(int number, bool ok);
    // Steps 4 to 9 over the saved copies.
    bool MergeAndWriteBack();
    void KeepFreshDefaults();
    bool WriteSavedAllBlock();
    bool ReadBack(int block, const Copy& expected);

    ByteLink& link_;
    bool initScanMode_;
    Hooks hooks_;
    Copy savedFactory_{};
    Copy savedAll_{};
    Copy fresh_{};
    int failedStep_ = 0;
    bool backupRefused_ = false;
};

// The update's settings step (RestoreReaderSettings): true when the settings were
// carried across and verified.
bool RestoreReaderSettings(ByteLink& link, bool initScanMode);

}  // namespace kx4
