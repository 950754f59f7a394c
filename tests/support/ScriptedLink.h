#pragma once

#include "ByteLink.h"
#include "LogLines.h"
#include "TestSupport.h"
#include "TickSource.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <cstdint>
#include <functional>

namespace kx4::test {

// A byte link in memory with a clock of its own: what the device answers, and when,
// is scripted; time passes only while a wait blocks, so a test reads exact times
// without sockets or sleeps. It keeps the controller's rules that the protocols
// see: a closed or stopped link sends nothing, a send empties the receive ring, and
// the log shows lines that are not forced, and the dumps, only as its display
// switches say.
class ScriptedLink final : public ByteLink {
public:
    struct Arrival {
        std::uint32_t atMs;  // on the link's clock
        QByteArray bytes;
    };

    // The answer to the next send: its bytes arrive `afterMs` after it. An empty
    // answer keeps that send unanswered.
    void Answer(const QByteArray& bytes, std::uint32_t afterMs = 0) { answers_.append({afterMs, bytes}); }
    // Bytes that arrive at a fixed time, whatever was sent.
    void ArriveAt(std::uint32_t atMs, const QByteArray& bytes) { pending_.append({atMs, bytes}); }
    // Lets `ms` pass on the link's clock (as if the tool waited), delivering what arrives.
    void Advance(std::uint32_t ms)
    {
        clock_.now += ms;
        Deliver();
    }

    std::uint32_t NowMs() const { return clock_.now; }
    // Everything the device got, in order.
    QByteArray SentBytes() const { return sent.join(); }
    // Bytes that reached the receive ring since the start (read or not).
    int ReceivedCount() const { return received_; }
    // How often the link was brought up, the first connection included.
    int Connections() const { return connections_; }
    void SetDisplay(const DisplaySwitches& display) { display_ = display; }

    QList<QByteArray> sent;  // one entry per send that went out
    QList<int> speeds;       // the serial speeds switched to, by index
    RecordingLogPane pane;   // the exchange's log as the operator would see it
    CancelToken cancel;      // the session's stop, set by a test
    // Called with every send that went out, before its answer is scheduled (what
    // the operator does meanwhile).
    std::function<void(const QByteArray&)> onSend;
    // Called as the device server's serial speed is switched (a switch that fails).
    std::function<void(SpeedIndex)> onSpeedSwitch;
    // What every speed switch reports.
    SpeedSwitchResult switchResult = SpeedSwitchResult::Switched;

    bool IsLinkOpen() const override { return open_; }
    void SetLinkTarget(const tagTCPIPPara&) override {}
    int OpenLink() override
    {
        if (!open_) {
            ++connections_;
        }
        open_ = true;
        return 1;
    }
    void DropLink() override { open_ = false; }
    SpeedSwitchResult SetLinkSpeed(SpeedIndex speed) override
    {
        open_ = false;
        if (cancel.IsCancelled()) {
            return SpeedSwitchResult::NotWritten;
        }
        speeds.append(ToInt(speed));
        if (onSpeedSwitch) {
            onSpeedSwitch(speed);
        }
        return switchResult;
    }
    LinkFailure ClaimLinkTarget() override { return {}; }
    LinkFailure LastLinkFailure() const override { return {}; }
    using ByteLink::SendBytes;
    int SendBytes(const QByteArray& bytes, int maskFrom, int maskLength) override
    {
        ring_.clear();
        if (!open_ || cancel.IsCancelled()) {
            return 0;
        }
        sent.append(bytes);
        if (onSend) {
            onSend(bytes);
        }
        if (display_.fDispTxInfo != 0 && display_.fDispDebugInfo != 0) {
            WriteLog(HexDumpMasked(QStringLiteral("TX: "), bytes, maskFrom, maskLength), false);
        }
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
    void WriteLog(const QString& text, bool force) override
    {
        AppendLogLine(&pane, text, force, display_.fDispDebugInfo != 0);
    }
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
            if (pending_[i].atMs > clock_.now) {
                ++i;
                continue;
            }
            const QByteArray bytes = pending_.takeAt(i).bytes;
            if (bytes.isEmpty()) {
                continue;
            }
            ring_.append(bytes);
            received_ += static_cast<int>(bytes.size());
            if (display_.fDispRecInfo != 0 && display_.fDispDebugInfo != 0) {
                WriteLog(HexDump(QStringLiteral("RX: "), bytes), false);
            }
        }
    }

    Clock clock_;
    QByteArray ring_;
    QList<Arrival> answers_;
    QList<Arrival> pending_;
    DisplaySwitches display_;
    int received_ = 0;
    int connections_ = 1;  // a scripted link starts connected
    bool open_ = true;
};

}  // namespace kx4::test
