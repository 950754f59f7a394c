/*
 * Computes CRC-16/X-25 bit by bit, shifting right and XORing in the polynomial whenever the bit
 * shifted out is set.
 */
#include "Crc16X25.h"

namespace kx4sim {

quint16 crc16X25(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0x8408) : static_cast<quint16>(crc >> 1);
    }
    return static_cast<quint16>(crc ^ 0xFFFF);
}

}  // namespace kx4sim
