/*
 * Models the EEPROM as three 256-byte arrays whose default contents are derived from the CRC of
 * the running firmware's version string. The constructor fakes a used reader by scrambling the
 * non-fresh settings bytes, and records the power-on state that settingsKept later compares
 * against. initialise and restoreFactory replace the working area, and write reaches an array
 * chosen by block number.
 */
#include "Eeprom.h"

#include "Crc16X25.h"

namespace kx4sim {

namespace {

constexpr int kScanModeOffset = 81;  // low byte of word 40

QByteArray usedSettings(const QByteArray &defaults, quint8 salt)
{
    QByteArray bytes = defaults;
    // Each byte is XORed with an 8-bit salt + 3i, e.g. salt 0x5A at i = 1 gives 0x5D.
    // Fresh-default bytes keep the defaults, and bytes past the first 124 are untouched.
    for (int i = 0; i < kSettingsBytes; ++i)
        if (!Eeprom::isFreshDefaultOffset(i))
            bytes[i] = static_cast<char>(static_cast<quint8>(bytes[i]) ^ static_cast<quint8>(salt + i * 3));
    return bytes;
}

}  // namespace

QByteArray Eeprom::defaultsFor(const QByteArray &romVersion, bool scanMode)
{
    const quint16 seed = crc16X25(romVersion);
    QByteArray bytes(kEepromAreaSize, '\0');
    // Only the low eight bits of each sum are kept, so the defaults are fixed for a given version
    // string.
    for (int i = 0; i < kEepromAreaSize; ++i)
        bytes[i] = static_cast<char>((seed >> (i % 9)) + i * 29 + (seed & 0xFF));
    bytes[kScanModeOffset] = scanMode ? 0x01 : 0x00;
    return bytes;
}

bool Eeprom::isFreshDefaultOffset(int offset)
{
    const int word = offset / 2;
    return word == 25 || word == 31 || word == 39 || (word >= 40 && word <= 61);
}

Eeprom::Eeprom(const QByteArray &romVersion, QByteArray work, QByteArray factory)
    : work_(std::move(work)), factory_(std::move(factory)), rfChip_(kEepromAreaSize, '\0')
{
    const QByteArray defaults = defaultsFor(romVersion, false);
    if (work_.isEmpty())
        work_ = usedSettings(defaults, 0x5A);
    if (factory_.isEmpty())
        factory_ = usedSettings(defaults, 0xC3);
    // Supplied arrays are padded with zeros or cut to 256 bytes before the power-on copies are
    // taken.
    work_.resize(kEepromAreaSize, '\0');
    factory_.resize(kEepromAreaSize, '\0');
    // The value wraps after 0xFF, so byte 240 onward holds 0x00 upward.
    for (int i = 0; i < kEepromAreaSize; ++i)
        rfChip_[i] = static_cast<char>(0x10 + i);
    powerOnWork_ = work_;
    powerOnFactory_ = factory_;
}

void Eeprom::initialise(const QByteArray &romVersion, bool scanMode)
{
    work_ = defaultsFor(romVersion, scanMode);
    factory_ = work_;
    scanMode_ = scanMode;
}

void Eeprom::restoreFactory()
{
    work_ = factory_;
}

QByteArray *Eeprom::target(quint8 block, int *offset)
{
    *offset = 0;
    if (block == 0xFF)
        return &factory_;  // a write of the whole block lands in the factory initial data
    if (const int at = workOffsetOfBlock(block); at >= 0) {
        *offset = at;
        return &work_;
    }
    return &rfChip_;
}

int Eeprom::workOffsetOfBlock(quint8 block)
{
    switch (block) {
    case 0: return 0;
    case 1: return 40;
    case 2: return 60;
    case 3: return 76;
    default: return -1;
    }
}

std::optional<QByteArray> Eeprom::read(View view, int offset, int bytes) const
{
    const QByteArray &area = view == View::Factory ? factory_ : view == View::Work ? work_ : rfChip_;
    if (offset < 0 || bytes < 0 || offset + bytes > area.size())
        return std::nullopt;
    return area.mid(offset, bytes);
}

bool Eeprom::write(quint8 block, const QByteArray &bytes)
{
    int offset = 0;
    QByteArray *area = target(block, &offset);
    // Only the end is checked: block 3 starts at 76, so at most 180 bytes fit.
    if (offset + bytes.size() > kEepromAreaSize)
        return false;
    area->replace(offset, bytes.size(), bytes);
    return true;
}

bool Eeprom::settingsKept(const QByteArray &romVersion) const
{
    const QByteArray fresh = defaultsFor(romVersion, scanMode_);
    for (int i = 0; i < kSettingsBytes; ++i) {
        const bool freshByte = isFreshDefaultOffset(i);
        // Fresh-default bytes must equal the defaults for the scan mode of the last initialise;
        // the rest must be unchanged since power-on.
        if (work_[i] != (freshByte ? fresh[i] : powerOnWork_[i]))
            return false;
        if (factory_[i] != (freshByte ? fresh[i] : powerOnFactory_[i]))
            return false;
    }
    return true;
}

}  // namespace kx4sim
