#pragma once

#include "ByteLink.h"
#include "TickSource.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>

namespace kx4::test {

// A byte link in memory with a clock of its own: what the device answers, and when,
// is scripted; time passes only while a wait blocks, so a test reads exact times
// without sockets or sleeps.
class ScriptedLink final : public ByteLink {
public:
    struct Arrival {
        std::uint32_t atMs;  // on the link's clock
        QByteArray bytes;
    };

    // The answer to the next request: its bytes arrive `afterMs` after the send.
    void Answer(const QByteArray& bytes, std::uint32_t afterMs = 0) { answers_.append({afterMs, bytes}); }
    // Bytes that arrive at a fixed time, whatever was sent.
    void ArriveAt(std::uint32_t atMs, const QByteArray& bytes) { pending_.append({atMs, bytes}); }

    std::uint32_t NowMs() const { return clock_.now; }
    QList<QByteArray> sent;
    QStringList log;
    CancelToken cancel;  // the session's stop, set by a test

    bool IsLinkOpen() const override { return open_; }
    void SetLinkTarget(const tagTCPIPPara&) override {}
    int OpenLink() override
    {
        open_ = true;
        return 1;
    }
    void DropLink() override { open_ = false; }
    void SetLinkSpeed(SpeedIndex) override { open_ = false; }
    using ByteLink::SendBytes;
    int SendBytes(const QByteArray& bytes, int, int) override
    {
        ring_.clear();
        sent.append(bytes);
        if (!answers_.isEmpty()) {
            const Arrival answer = answers_.takeFirst();
            pending_.append({clock_.now + answer.atMs, answer.bytes});
        }
        Deliver();
        return static_cast<int>(bytes.size());
    }
    int RxAvailable() const override { return static_cast<int>(ring_.size()); }
    std::uint8_t ReadRxByte() override
    {
        if (ring_.isEmpty()) {
            return 0;
        }
        const auto byte = static_cast<std::uint8_t>(ring_.front());
        ring_.remove(0, 1);
        return byte;
    }
    std::uint8_t PeekRxByte(int offset) const override
    {
        return offset < ring_.size() ? static_cast<std::uint8_t>(ring_.at(offset)) : 0;
    }
    void FlushRx() override { ring_.clear(); }
    bool WaitRxBytes(int count, const Deadline& deadline) override
    {
        Deliver();
        while (RxAvailable() < count) {
            if (deadline.Expired() || cancel.IsCancelled()) {
                return false;
            }
            ++clock_.now;  // a millisecond passes while the tool waits
            Deliver();
        }
        return true;
    }
    Deadline DeadlineIn(Millis budget) override { return Deadline(clock_, budget); }
    void PumpEvents() override { Deliver(); }
    const CancelToken& Cancellation() const override { return cancel; }
    void WriteLog(const QString& text, bool) override { log.append(text); }
    const DisplaySwitches& Display() const override { return display_; }

private:
    class Clock final : public TickSource {
    public:
        std::uint32_t NowMs() override { return now; }
        std::uint32_t now = 0;
    };

    void Deliver()
    {
        for (qsizetype i = 0; i < pending_.size();) {
            if (pending_[i].atMs <= clock_.now) {
                ring_.append(pending_.takeAt(i).bytes);
            } else {
                ++i;
            }
        }
    }

    Clock clock_;
    QByteArray ring_;
    QList<Arrival> answers_;
    QList<Arrival> pending_;
    DisplaySwitches display_;
    bool open_ = true;
};

}  // namespace kx4::test
