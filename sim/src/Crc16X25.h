#pragma once
// CRC-16/X-25 as the R/W's boot program computes it for 0x9F: init 0xFFFF, reflected polynomial
// 0x8408, final xor 0xFFFF.

#include <QByteArrayView>
#include <QtGlobal>

namespace kx4sim {

quint16 crc16X25(QByteArrayView bytes);

}  // namespace kx4sim
