/*
 * Splits the bytes arriving at the boot program into commands and builds checksummed replies.
 * feed() appends to a buffer; next() asks packetLength() how long the packet at its head is and
 * cuts it off only once it is complete, leaving partial input for the next feed. takeByte()
 * bypasses framing for the single-byte phases.
 */
#include "BootPacket.h"

namespace kx4sim {

namespace {

constexpr quint8 kProgram = 0x50;

// Commands followed by a size byte, that many data bytes and a checksum.
bool isSized(quint8 command)
{
    switch (command) {
    case 0x10:
    case 0x11:
    case 0x3F:
    case 0x52:
    case 0x58:
    case 0x59:
    case 0x60:
    case 0x71:
    case 0x77:
    case 0xFF: return true;
    default: return false;
    }
}

}  // namespace

quint8 bootSum(QByteArrayView bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // Two's complement of the byte sum: 01 02 sum to 03, giving FD; a zero sum wraps to 00.
    return static_cast<quint8>(0x100 - sum);
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

// The caller must make sure bytes holds at least at + 4 bytes.
quint32 readBigEndian32(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    return value;
}

QByteArray sizedResponse(quint8 code, const QByteArray &data, bool corruptSum)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(code)).append(static_cast<char>(data.size())).append(data);
    // Flipping the lowest bit yields a checksum that can no longer validate.
    bytes.append(static_cast<char>(bootSum(bytes) ^ (corruptSum ? 0x01 : 0x00)));
    return bytes;
}

QByteArray longResponse(quint8 code, const QByteArray &data, bool corruptSum)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(code)).append(bigEndian32(static_cast<quint32>(data.size()))).append(data);
    bytes.append(static_cast<char>(bootSum(bytes) ^ (corruptSum ? 0x01 : 0x00)));
    return bytes;
}

std::optional<int> BootPacketReader::packetLength() const
{
    // Only called with a non-empty buffer, which next() checks; nullopt means the header needed
    // for the length has not arrived yet.
    const quint8 command = static_cast<quint8>(buffer_[0]);
    if (command == kProgram) {
        if (buffer_.size() < 5)
            return std::nullopt;
        const bool end = readBigEndian32(buffer_, 1) == 0xFFFFFFFFu;
        // Command, 4-byte address and sum make 6; a normal unit adds 256 data bytes for 262. An
        // all-ones address marks the end.
        return end ? 6 : 262;
    }
    if (isSized(command)) {
        if (buffer_.size() < 2)
            return std::nullopt;
        // Command, size and sum surround the data: a size byte of 04 means 7 bytes.
        return static_cast<quint8>(buffer_[1]) + 3;
    }
    return 1;
}

std::optional<BootPacket> BootPacketReader::next()
{
    if (buffer_.isEmpty())
        return std::nullopt;
    const std::optional<int> length = packetLength();
    // An incomplete packet stays buffered untouched until more bytes are fed.
    if (!length || buffer_.size() < *length)
        return std::nullopt;
    BootPacket packet;
    packet.raw = buffer_.left(*length);
    buffer_.remove(0, *length);
    packet.command = static_cast<quint8>(packet.raw[0]);
    if (packet.command == kProgram) {
        // Drops the command byte and the trailing sum, leaving the address and unit bytes.
        packet.data = packet.raw.mid(1, *length - 2);
        packet.checksumOk =
            bootSum(QByteArrayView(packet.raw).first(*length - 1)) == static_cast<quint8>(packet.raw.back());
    } else if (isSized(packet.command)) {
        // Drops the command, size and sum; bare commands keep empty data and checksumOk true.
        packet.data = packet.raw.mid(2, *length - 3);
        packet.checksumOk =
            bootSum(QByteArrayView(packet.raw).first(*length - 1)) == static_cast<quint8>(packet.raw.back());
    }
    return packet;
}

std::optional<quint8> BootPacketReader::takeByte()
{
    if (buffer_.isEmpty())
        return std::nullopt;
    const quint8 byte = static_cast<quint8>(buffer_[0]);
    buffer_.remove(0, 1);
    return byte;
}

}  // namespace kx4sim
