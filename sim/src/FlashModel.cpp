/*
 * Keeps the user area and any user boot area as byte arrays erased to 0xFF, and applies the boot
 * program's rules to them. Reads and programming units must lie wholly inside one area, and
 * programming needs erased bytes. Lock bits stop programming and erasing of user-area blocks.
 * Erase blocks and addresses come from the McuProfile.
 */
#include "FlashModel.h"

#include "Crc16X25.h"

namespace kx4sim {

FlashModel::FlashModel(const McuProfile &profile)
    : profile_(profile), user_(static_cast<qsizetype>(kUserAreaSize), static_cast<char>(0xFF))
{
    for (const AddressRange &r : profile.userBootAreas)
        userBoot_ = QByteArray(static_cast<qsizetype>(r.last - r.first + 1), static_cast<char>(0xFF));
}

const QByteArray *FlashModel::areaBytes(FlashArea area, quint32 *base) const
{
    // Each area reports the MCU address of its first byte, which read and program subtract to get
    // an offset.
    if (area == FlashArea::User) {
        *base = profile_.userArea.first;
        return &user_;
    }
    if (userBoot_.isEmpty())
        return nullptr;
    *base = profile_.userBootAreas.front().first;
    return &userBoot_;
}

std::optional<QByteArray> FlashModel::read(FlashArea area, quint32 address, quint32 size) const
{
    quint32 base = 0;
    const QByteArray *bytes = areaBytes(area, &base);
    if (!bytes || address < base)
        return std::nullopt;
    const quint64 offset = address - base;
    // The check runs in 64 bits, so an address near the top with a large size cannot wrap past it;
    // a size of 0 is refused.
    if (size == 0 || offset + size > static_cast<quint64>(bytes->size()))
        return std::nullopt;
    return bytes->mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size));
}

quint8 FlashModel::program(FlashArea area, quint32 address, QByteArrayView unit)
{
    quint32 base = 0;
    const QByteArray *bytes = areaBytes(area, &base);
    // Checks run in the order address, erased, then lock, so a locked unit that is not erased
    // reports kNotErased.
    if (!bytes || address % kUnitSize != 0 || address < base
        || quint64(address - base) + kUnitSize > static_cast<quint64>(bytes->size()))
        return bootError::kAddress;
    QByteArray &target = area == FlashArea::User ? user_ : userBoot_;
    const qsizetype offset = address - base;
    for (qsizetype i = 0; i < kUnitSize; ++i)
        if (static_cast<quint8>(target[offset + i]) != 0xFF)
            return bootError::kNotErased;
    if (area == FlashArea::User) {
        const std::optional<int> block = blockAt(address);
        if (block && blocked(*block))
            return bootError::kProgramming;
    }
    for (qsizetype i = 0; i < kUnitSize; ++i)
        target[offset + i] = unit[i];
    return 0;
}

quint8 FlashModel::eraseBlock(int number)
{
    if (number < 0 || number >= profile_.eraseBlocks.size())
        return bootError::kBlockNumber;
    if (blocked(number))
        return bootError::kErase;
    const FlashBlock &b = profile_.eraseBlocks[number];
    // Erase blocks are given in MCU addresses; the offset into user_ is taken from the user area
    // start.
    const qsizetype offset = b.start - profile_.userArea.first;
    for (qsizetype i = 0; i < static_cast<qsizetype>(b.size); ++i)
        user_[offset + i] = static_cast<char>(0xFF);
    return 0;
}

std::optional<int> FlashModel::blockAt(quint32 address) const
{
    for (int i = 0; i < profile_.eraseBlocks.size(); ++i) {
        const FlashBlock &b = profile_.eraseBlocks[i];
        // Subtracting before comparing avoids overflow in b.start + b.size for a block at the top
        // of the address space.
        if (address >= b.start && address - b.start < b.size)
            return i;
    }
    return std::nullopt;
}

std::optional<int> FlashModel::blockStartingAt(quint32 address) const
{
    const std::optional<int> block = blockAt(address);
    if (block && profile_.eraseBlocks[*block].start == address)
        return block;
    return std::nullopt;
}

bool FlashModel::isBlank(FlashArea area) const
{
    const QByteArray &bytes = area == FlashArea::User ? user_ : userBoot_;
    for (char c : bytes)
        if (static_cast<quint8>(c) != 0xFF)
            return false;
    return true;
}

quint32 FlashModel::byteSum(FlashArea area) const
{
    const QByteArray &bytes = area == FlashArea::User ? user_ : userBoot_;
    quint32 sum = 0;
    for (char c : bytes)
        sum += static_cast<quint8>(c);
    return sum;
}

// For example, a 4-byte data area sums to 4 × 0xFF = 0x3FC.
quint32 FlashModel::dataAreaSum() const
{
    // The data flash is never written by this tool's exchanges: it reads erased.
    return (profile_.dataArea.last - profile_.dataArea.first + 1) * 0xFFu;
}

quint16 FlashModel::crc() const
{
    return crc16X25(QByteArrayView(user_).first(kCrcEnd - kUserAreaStart + 1));
}

}  // namespace kx4sim
