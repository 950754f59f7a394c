#pragma once
// The R/W firmware's command frame, read from the device's side:
// STX(02) address(00) command length data ETX(03) sum CR(0D); sum = low 8 bits of STX..ETX.

#include <QByteArray>
#include <QElapsedTimer>

#include <optional>

namespace kx4sim {

namespace rwStatus {
constexpr char kAccepted = '0';
constexpr char kChecksum = '1';   // frame checksum wrong
constexpr char kUnknown = '2';    // command or sub-command the firmware does not know
constexpr char kParameter = '3';  // known command with wrong length or values (entry code, block ...)
}  // namespace rwStatus

struct RwRequest {
    QByteArray raw;      // the whole frame as received
    quint8 command = 0;  // 0x4E or 0x4F (or anything else the host sent)
    QByteArray data;     // the length byte's worth of data
    bool checksumOk = false;
};

quint8 rwFrameSum(QByteArrayView bytesThroughEtx);
// Reply frame STX 00 status n data ETX sum CR.
QByteArray rwReply(char status, const QByteArray &data, bool corruptSum = false);

// Collects frames out of the serial byte stream. Bytes before an STX are line noise and are skipped;
// a frame whose ETX or CR is not where its length says is dropped up to its STX and the search goes
// on; a partial frame left for more than half a second is forgotten (the firmware's receive timer).
class RwFrameReader {
public:
    void feed(QByteArrayView bytes);
    std::optional<RwRequest> next();
    int skippedBytes() const { return skipped_; }

private:
    QByteArray buffer_;
    QElapsedTimer sinceLastByte_;
    int skipped_ = 0;
};

}  // namespace kx4sim
