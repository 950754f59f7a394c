#pragma once
// The R/W's EEPROM: a working area (read through block 0xFF, written through blocks 0-3), the factory
// initial data (read through 0xFE, written through 0xFF) and the RF chip's own area (other blocks).
// Re-initialisation loads defaults that depend on the firmware now running.

#include <QByteArray>

#include <optional>

namespace kx4sim {

constexpr int kEepromAreaSize = 256;
constexpr int kSettingsBytes = 124;  // the 62 words a settings restore carries across

class Eeprom {
public:
    // Empty arrays: generate settings that differ from the firmware's defaults (a used reader).
    Eeprom(const QByteArray &romVersion, QByteArray work, QByteArray factory);

    // Defaults a firmware loads on re-initialisation; ScanMode marks word 40.
    static QByteArray defaultsFor(const QByteArray &romVersion, bool scanMode);
    // Byte offsets (within the 124) that take the fresh defaults in a restore: words 25, 31, 39, 40-61.
    static bool isFreshDefaultOffset(int offset);

    void initialise(const QByteArray &romVersion, bool scanMode);
    void restoreFactory();  // working area := factory initial data

    enum class View { Factory, Work, RfChip };
    // Bytes of one view from a byte offset; nullopt when the range runs past the area.
    std::optional<QByteArray> read(View view, int offset, int bytes) const;
    // A write with the block number: 0xFF -> factory data, 0-3 -> working area at 0/40/60/76,
    // anything else -> the RF chip's area. False when the range runs past the area.
    bool write(quint8 block, const QByteArray &bytes);
    static int workOffsetOfBlock(quint8 block);  // 0/40/60/76 for blocks 0-3, else -1

    const QByteArray &work() const { return work_; }
    const QByteArray &factory() const { return factory_; }
    bool lastInitScanMode() const { return scanMode_; }
    // True while every settings byte is as at power-on and every fresh-default byte is romVersion's default.
    bool settingsKept(const QByteArray &romVersion) const;

private:
    QByteArray *target(quint8 block, int *offset);

    QByteArray work_;
    QByteArray factory_;
    QByteArray rfChip_;
    QByteArray powerOnWork_;
    QByteArray powerOnFactory_;
    bool scanMode_ = false;
};

}  // namespace kx4sim
