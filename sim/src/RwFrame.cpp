/*
 * Builds reply frames and cuts request frames out of the byte stream. feed appends received bytes.
 * next scans for an STX, checks the fixed positions given by the length byte, and returns one
 * request at a time. Discarded bytes are counted in skipped_.
 */
#include "RwFrame.h"

namespace kx4sim {

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kCr = 0x0D;
constexpr qint64 kInterByteTimeoutMs = 500;
}  // namespace

quint8 rwFrameSum(QByteArrayView bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    return sum;
}

QByteArray rwReply(char status, const QByteArray &data, bool corruptSum)
{
    QByteArray frame;
    frame.append(kStx).append('\0').append(status).append(static_cast<char>(data.size()));
    frame.append(data).append(kEtx);
    // The sum is computed before corruption, so the fault flips bits of a correct sum.
    quint8 sum = rwFrameSum(frame);
    if (corruptSum)
        sum = static_cast<quint8>(sum ^ 0x5A);
    frame.append(static_cast<char>(sum)).append(kCr);
    return frame;
}

void RwFrameReader::feed(QByteArrayView bytes)
{
    // The timeout is checked only when the next chunk arrives, against the arrival of the previous
    // chunk.
    if (!buffer_.isEmpty() && sinceLastByte_.isValid() && sinceLastByte_.elapsed() > kInterByteTimeoutMs) {
        skipped_ += buffer_.size();
        buffer_.clear();
    }
    buffer_.append(bytes.data(), bytes.size());
    sinceLastByte_.start();
}

std::optional<RwRequest> RwFrameReader::next()
{
    for (;;) {
        const qsizetype stx = buffer_.indexOf(kStx);
        if (stx < 0) {
            skipped_ += buffer_.size();
            buffer_.clear();
            return std::nullopt;
        }
        skipped_ += stx;
        buffer_.remove(0, stx);
        if (buffer_.size() < 4)
            return std::nullopt;
        const int n = static_cast<quint8>(buffer_[3]);
        // The frame is STX, address, command, length, n data bytes, ETX, sum and CR. For n = 2
        // that is 9 bytes, with ETX at 6 and CR at 8.
        const int total = n + 7;
        if (buffer_.size() < total)
            return std::nullopt;
        if (buffer_[1] != '\0' || buffer_[4 + n] != kEtx || buffer_[6 + n] != kCr) {
            // Not a frame for this unit, or broken framing: resynchronise after this STX.
            buffer_.remove(0, 1);
            ++skipped_;
            continue;
        }
        RwRequest request;
        request.raw = buffer_.left(total);
        request.command = static_cast<quint8>(buffer_[2]);
        request.data = buffer_.mid(4, n);
        request.checksumOk =
            rwFrameSum(QByteArrayView(request.raw).first(5 + n)) == static_cast<quint8>(buffer_[5 + n]);
        buffer_.remove(0, total);
        return request;
    }
}

}  // namespace kx4sim
