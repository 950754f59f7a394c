#pragma once
// RX boot-mode packets from the boot program's side: splitting the byte stream into commands and
// building the replies. Checksum: two's complement of the 8-bit sum of the bytes before it.

#include <QByteArray>

#include <optional>

namespace kx4sim {

struct BootPacket {
    QByteArray raw;
    quint8 command = 0;
    QByteArray data;         // sized packets: the size bytes; 0x50: address (4) + unit (256 or none)
    bool checksumOk = true;  // bare commands carry none
};

quint8 bootSum(QByteArrayView bytes);
QByteArray sizedResponse(quint8 code, const QByteArray &data, bool corruptSum = false);  // code size data SUM
QByteArray longResponse(quint8 code, const QByteArray &data, bool corruptSum = false);   // code size(4) data SUM
QByteArray bigEndian32(quint32 value);
quint32 readBigEndian32(const QByteArray &bytes, int at);

class BootPacketReader {
public:
    void feed(QByteArrayView bytes) { buffer_.append(bytes.data(), bytes.size()); }
    std::optional<BootPacket> next();
    bool hasPending() const { return !buffer_.isEmpty(); }
    std::optional<quint8> takeByte();  // one raw byte (matching and confirmation phases)

private:
    std::optional<int> packetLength() const;
    QByteArray buffer_;
};

}  // namespace kx4sim
