#pragma once

#include "ByteLink.h"
#include "EventWait.h"
#include "LinkProbe.h"
#include "LogLines.h"
#include "OperatorPrompts.h"
#include "RxRing.h"
#include "SerialSpeedControl.h"
#include "Settings.h"
#include "TickSource.h"
#include "Timing.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QTcpSocket;

namespace kx4 {

// Platform services handed to the controller; null members get the defaults.
struct ControllerServices {
    OperatorPrompts* prompts = nullptr;
    TickSource* ticks = nullptr;
    ProtocolKeys keys{};
    DisplaySwitches display{};  // the log's display switches to start with
    // The receive ring, when the caller wants to look into it (tests); null: the controller's own.
    RxRing* ring = nullptr;
};

// The one owner of the link to the device server: the TCP socket, the receive
// ring and the log writer. The
// R/W commands, the boot-mode operations and the detection are classes of their
// own layers that talk through its byte link.
class TFlashWrRXCont : public QObject, public ByteLink {
    Q_OBJECT

public:
    TFlashWrRXCont(QObject* owner, LogPane* logMemo, ControllerServices services = {});
    ~TFlashWrRXCont() override;
    TFlashWrRXCont(const TFlashWrRXCont&) = delete;
    TFlashWrRXCont& operator=(const TFlashWrRXCont&) = delete;

    // --- settings -----------------------------------------------------------
    const ProtocolKeys& Keys() const { return keys_; }
    void SetDisplay(const DisplaySwitches& display) { display_ = display; }

    // --- log ----------------------------------------------------------------
    void WriteLog(const QString& text, bool force) override;
    const DisplaySwitches& Display() const override { return display_; }

    // --- link ---------------------------------------------------------------
    // A new target (or the same one again, for a new check) is claimed anew before its first setup write.
    void SetLinkTarget(const tagTCPIPPara& target) override
    {
        linkTarget_ = target;
        targetClaimed_ = false;
    }
    void SetSpeedControl(SerialSpeedControl* control) { speedControl_ = control; }
    // A benchmark's watch on the socket calls; null (the default) for none.
    void SetProbe(LinkProbe* probe) { probe_ = probe; }

    bool IsLinkOpen() const override;
    int OpenLink() override;
    void DropLink() override;
    SpeedSwitchResult SetLinkSpeed(SpeedIndex speed) override;
    LinkFailure ClaimLinkTarget() override;
    LinkFailure LastLinkFailure() const override { return lastFailure_; }
    using ByteLink::SendBytes;
    int SendBytes(const QByteArray& bytes, int maskFrom, int maskLength) override;
    int RxAvailable() const override { return ring_->Available(); }
    std::uint8_t ReadRxByte() override { return ring_->ReadByte(); }
    std::uint8_t PeekRxByte(int offset) const override { return ring_->Peek(offset); }
    void FlushRx() override { ring_->Flush(); }
    bool WaitRxBytes(int count, const Deadline& deadline) override;
    Deadline DeadlineIn(Millis budget) override { return Deadline(*ticks_, budget); }
    void PumpEvents() override;
    TickSource& Ticks() { return *ticks_; }

    // --- cancellation -------------------------------------------------------
    // The operator stopped the program (Ctrl-C, the window closed): the link is
    // dropped and every wait and pause ends at once, so the running operation
    // fails through its normal path and its closing steps still run.
    void Cancel();
    const CancelToken& Cancellation() const override { return cancel_; }

protected:
    // Looks at the socket's pending error before Qt reads it (see WatchForResets).
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Received bytes were stored, the link changed state or the exchange was
    // cancelled: ends a wait's sleep early.
    void WakeWaiters();

private:
    static constexpr qint64 kMaxBytesPerReadEvent = 1024;

    void Stamp(LinkStage stage)
    {
        if (probe_ != nullptr) {
            probe_->Stage(LinkProbe::NowNs(), stage);
        }
    }
    // Waits until the link is open (true) or closed (false), up to the link time-out.
    bool WaitLinkState(bool open);
    // A connect and close on a socket of its own: whether the device server keeps the
    // connection (free) or turns it away.
    LinkFailure ProbeLinkTarget();
    // One connect to the link target, waited for; false (and the reason noted) when it failed.
    bool ConnectOnce();
    void NoteFailure(const LinkFailure& failure);
    void ClientSocket1Read();
    void ClientSocket1Error(QAbstractSocket::SocketError error);
    void ReadRemaining();
    // Qt reports a reset by the peer exactly as an orderly close; the socket's
    // pending error, looked at when the read notification arrives, tells them apart.
    void WatchForResets();

    QTcpSocket* socket_;
    LogPane* logMemo_;
    ProtocolKeys keys_;
    DisplaySwitches display_;
    std::unique_ptr<OperatorPrompts> ownPrompts_;
    OperatorPrompts* prompts_;
    std::unique_ptr<TickSource> ownTicks_;
    TickSource* ticks_;
    SerialSpeedControl* speedControl_ = nullptr;
    LinkProbe* probe_ = nullptr;
    tagTCPIPPara linkTarget_;
    bool targetClaimed_ = false;  // the link target was found free since it was set
    LinkFailure lastFailure_;
    bool switchedSinceOpen_ = false;  // a setup write was accepted since the last connect
    std::unique_ptr<RxRing> ownRing_;
    RxRing* ring_;
    // Bytes of one read event on their way into the ring (no allocation per reply).
    std::array<char, kMaxBytesPerReadEvent> readBuffer_{};
    // The wait for reply bytes, made once and kept: a reply costs no event loop or
    // timer object of its own. A wait begun inside another (from the event queue)
    // makes its own.
    std::unique_ptr<EventWait> rxWait_;
    bool rxWaitBusy_ = false;
    bool rereadQueued_ = false;
    bool socketFailed_ = false;  // a pending socket error was seen on this connection
    bool sending_ = false;       // inside SendBytes: a close reported now is a failed send
    CancelToken cancel_;
};

}  // namespace kx4
