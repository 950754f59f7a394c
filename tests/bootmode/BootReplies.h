#pragma once

#include "BootPacket.h"
#include "BootProtocol.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace kx4::test {

// Replies as the boot program sends them.
// Sized response: code, one-byte size, data, checksum.
inline QByteArray SizedReply(std::uint8_t code, const QByteArray& data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(code));
    bytes.append(static_cast<char>(data.size()));
    bytes.append(data);
    bytes.append(static_cast<char>(BootChecksum(bytes)));
    return bytes;
}

inline QByteArray SizedReply(std::uint8_t code, const char* hexData)
{
    return SizedReply(code, QByteArray::fromHex(hexData));
}

// The same reply as the boot protocol hands it to the code that reads its fields.
inline BootBuffer SizedReplyBuffer(std::uint8_t code, const QByteArray& data)
{
    const QByteArray bytes = SizedReply(code, data);
    BootBuffer buffer;
    std::copy(bytes.begin(), bytes.end(), buffer.bytes.begin());
    buffer.length = static_cast<int>(bytes.size());
    return buffer;
}

// Long response: code, four-byte size, data, checksum.
inline QByteArray LongReply(std::uint8_t code, const QByteArray& data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(code));
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((size >> shift) & 0xFF));
    }
    bytes.append(data);
    bytes.append(static_cast<char>(BootChecksum(bytes)));
    return bytes;
}

}  // namespace kx4::test
