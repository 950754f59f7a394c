#pragma once
// The MCU's flash as the boot program sees it: the 256 KiB user area, the user boot area where the
// chip has one, the data flash (never written here), erase blocks and their lock bits.

#include "McuProfile.h"

#include <QByteArray>
#include <QSet>

#include <optional>

namespace kx4sim {

// Boot program error codes.
namespace bootError {
constexpr quint8 kChecksum = 0x11;
constexpr quint8 kDeviceCode = 0x21;
constexpr quint8 kClockMode = 0x22;
constexpr quint8 kBitRate = 0x24;
constexpr quint8 kInputFrequency = 0x25;
constexpr quint8 kRatio = 0x26;
constexpr quint8 kOperatingFrequency = 0x27;
constexpr quint8 kBlockNumber = 0x29;
constexpr quint8 kAddress = 0x2A;
constexpr quint8 kDataLength = 0x2B;
constexpr quint8 kErase = 0x51;
constexpr quint8 kNotErased = 0x52;
constexpr quint8 kProgramming = 0x53;
constexpr quint8 kSelection = 0x54;
constexpr quint8 kIdCode = 0x61;
constexpr quint8 kCommand = 0x80;
}  // namespace bootError

enum class FlashArea { UserBoot, User };

class FlashModel {
public:
    explicit FlashModel(const McuProfile &profile);

    QByteArray &userArea() { return user_; }
    const QByteArray &userArea() const { return user_; }
    bool hasUserBootArea() const { return !userBoot_.isEmpty(); }

    // Bytes of [address, address + size) inside one area, or nullopt when not wholly inside.
    std::optional<QByteArray> read(FlashArea area, quint32 address, quint32 size) const;
    // 0 on success, else the boot program's error code.
    quint8 program(FlashArea area, quint32 address, QByteArrayView unit);
    quint8 eraseBlock(int number);
    std::optional<int> blockAt(quint32 address) const;  // erase block holding a user-area address
    std::optional<int> blockStartingAt(quint32 address) const;
    bool isBlank(FlashArea area) const;
    quint32 byteSum(FlashArea area) const;
    quint32 dataAreaSum() const;
    quint16 crc() const;  // CRC-16/X-25 of the user area start .. 0xFFFFBFFF

    bool isLocked(int block) const { return locked_.contains(block); }
    void lock(int block) { locked_.insert(block); }
    void setLockBitsEnabled(bool on) { lockBitsEnabled_ = on; }

private:
    bool blocked(int block) const { return lockBitsEnabled_ && locked_.contains(block); }
    const QByteArray *areaBytes(FlashArea area, quint32 *base) const;

    const McuProfile &profile_;
    QByteArray user_;
    QByteArray userBoot_;
    QSet<int> locked_;
    bool lockBitsEnabled_ = true;
};

}  // namespace kx4sim
