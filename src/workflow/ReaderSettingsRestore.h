#pragma once

#include <array>
#include <cstdint>

namespace kx4 {

class ByteLink;

// Carries the reader/writer's EEPROM settings across a firmware update: save the
// factory-init and whole-EEPROM blocks, let the new firmware re-initialise the
// EEPROM, write the saved values back except where the fresh defaults must stay, and
// read both blocks back to verify.
class ReaderSettingsRestore {
public:
    static constexpr int kCopySize = 256;
    static constexpr int kWords = 62;  // 124 bytes per read
    static constexpr int kSteps = 9;
    using Copy = std::array<std::uint8_t, kCopySize>;

    ReaderSettingsRestore(ByteLink& link, bool initScanMode);

    // Runs the nine steps, each only after the previous one succeeded; true when all
    // succeeded and both read-backs match.
    bool Run();
    // The step (1..9) that failed in the last Run, 0 when none did.
    int FailedStep() const { return failedStep_; }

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
    void KeepFreshDefaults();
    bool WriteSavedAllBlock();
    bool ReadBack(int block, const Copy& expected);

    ByteLink& c_;
    bool initScanMode_;
    Copy savedFactory_{};
    Copy savedAll_{};
    Copy fresh_{};
    int failedStep_ = 0;
};

// The main window's operation: true when the settings were restored and verified.
bool RestoreReaderSettings(ByteLink& link, bool initScanMode);

}  // namespace kx4
