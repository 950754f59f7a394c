/*
 * Builds the byte packets the host sends to the boot program. Most packets go through DataPacket
 * (command, size byte, data, checksum). The program, erase-at, memory-read and lock-bit packets
 * are put together field by field with big-endian numbers and closed with a checksum. BootChecksum
 * supplies the final byte, which brings the 8-bit sum of the whole packet to zero.
 */
#include "BootPacket.h"

#include <algorithm>
#include <array>

namespace kx4 {
namespace {

// Writes the low `bytes` bytes of value, most significant first: 0x12345678 with 3 gives 34 56 78.
void AppendBigEndian(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The checksum covers everything appended so far, so this must be the last step of a build.
QByteArray& AppendChecksum(QByteArray& packet)
{
    packet.append(static_cast<char>(BootChecksum(packet)));
    return packet;
}

// The lock-bit commands name area 1 and send only the low three address bytes.
constexpr std::uint8_t kLockBitArea = 0x01;

}  // namespace

std::uint8_t BootChecksum(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
    }
    // Example: bytes 10 04 sum to 0x14, giving 0x100 - 0x14 = 0xEC, and 0x14 + 0xEC = 0x100 wraps
    // to 0. A sum of 0 gives (0x100 - 0) & 0xFF = 0.
    return static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

std::uint8_t BootChecksum(const QByteArray& bytes)
{
    return BootChecksum(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
}

QByteArray BareCommand(std::uint8_t command)
{
    return QByteArray(1, static_cast<char>(command));
}

QByteArray DataPacket(std::uint8_t command, std::span<const std::uint8_t> data)
{
    // Data beyond 255 bytes is dropped so the one-byte size field matches what follows.
    const std::size_t size = std::min<std::size_t>(data.size(), 0xFF);
    QByteArray packet;
    packet.reserve(static_cast<qsizetype>(size) + 3);
    packet.append(static_cast<char>(command));
    packet.append(static_cast<char>(size));
    packet.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(size));
    return AppendChecksum(packet);
}

QByteArray DeviceSelectPacket(std::string_view deviceCode)
{
    // Zero-filled: a shorter code is padded with zero bytes, and a longer one is cut to four.
    std::array<std::uint8_t, 4> code{};
    std::copy_n(deviceCode.begin(), std::min<std::size_t>(deviceCode.size(), code.size()), code.begin());
    return DataPacket(bootcode::kDeviceSelect, code);
}

QByteArray ClockModePacket(std::uint8_t mode)
{
    const std::array<std::uint8_t, 1> data{mode};
    return DataPacket(bootcode::kSelectClockMode, data);
}

QByteArray NewBitRatePacket(std::uint16_t rate, std::uint16_t frequency, std::uint8_t ratio1, std::uint8_t ratio2)
{
    // The number of ratios is always 2.
    const std::array<std::uint8_t, 7> data{
        static_cast<std::uint8_t>(rate >> 8),
        static_cast<std::uint8_t>(rate & 0xFF),
        static_cast<std::uint8_t>(frequency >> 8),
        static_cast<std::uint8_t>(frequency & 0xFF),
        0x02,
        ratio1,
        ratio2,
    };
    return DataPacket(bootcode::kSelectBitRate, data);
}

QByteArray IdCodePacket(std::span<const std::uint8_t> code)
{
    // An ID code longer than 16 bytes is cut to 16; a shorter one goes out with its own length in
    // the size byte.
    return DataPacket(bootcode::kIdCodeCheck, code.first(std::min<std::size_t>(code.size(), kIdCodeBytes)));
}

void BuildProgramPacket(QByteArray& packet, std::uint32_t address, std::span<const std::uint8_t> unit)
{
    packet.resize(0);  // keeps the allocation of the previous unit
    packet.reserve(kProgramUnitBytes + 6);
    packet.append(static_cast<char>(bootcode::kWrite256Bytes));
    AppendBigEndian(packet, address, 4);
    // A full packet is 1 + 4 + 256 + 1 = 262 bytes; the end form carries no data.
    if (address != kEndAddress) {
        // Always a full unit; a short span is padded as erased flash.
        const std::size_t n = std::min<std::size_t>(unit.size(), kProgramUnitBytes);
        packet.append(reinterpret_cast<const char*>(unit.data()), static_cast<qsizetype>(n));
        // For example, a 100-byte span is followed by 156 bytes of 0xFF.
        packet.append(static_cast<qsizetype>(kProgramUnitBytes - n), '\xFF');
    }
    packet.append(static_cast<char>(BootChecksum(packet)));
}

QByteArray ProgramPacket(std::uint32_t address, std::span<const std::uint8_t> unit)
{
    QByteArray packet;
    BuildProgramPacket(packet, address, unit);
    return packet;
}

QByteArray BlockErasePacket(std::uint8_t block)
{
    const std::array<std::uint8_t, 1> data{block};
    return DataPacket(bootcode::kBlockErase, data);
}

QByteArray BlockEraseAtPacket(std::uint32_t address)
{
    QByteArray packet;
    packet.append(static_cast<char>(bootcode::kBlockEraseAt));
    // A fixed size of 4 for the four address bytes that follow.
    packet.append(static_cast<char>(4));
    AppendBigEndian(packet, address, 4);
    return AppendChecksum(packet);
}

QByteArray MemReadPacket(std::uint8_t area, std::uint32_t address, std::uint32_t size, bool alternative)
{
    QByteArray packet;
    packet.append(static_cast<char>(alternative ? bootcode::kMemReadAlternative : bootcode::kMemRead));
    // The size 9 counts the area byte, the four-byte address and the four-byte size.
    packet.append(static_cast<char>(9));
    packet.append(static_cast<char>(area));
    AppendBigEndian(packet, address, 4);
    AppendBigEndian(packet, size, 4);
    return AppendChecksum(packet);
}

QByteArray LockBitPacket(std::uint8_t command, std::uint32_t address)
{
    QByteArray packet;
    packet.append(static_cast<char>(command));
    packet.append(static_cast<char>(4));
    packet.append(static_cast<char>(kLockBitArea));
    // The top byte is dropped: 0xFFE01234 goes out as E0 12 34, so the size 4 counts the area byte
    // and three address bytes.
    AppendBigEndian(packet, address & 0x00FFFFFF, 3);
    return AppendChecksum(packet);
}

}  // namespace kx4
