#pragma once

#include "CancelToken.h"
#include "Deadline.h"
#include "LinkFailure.h"
#include "SerialSpeedControl.h"
#include "Settings.h"
#include "SpeedIndex.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kx4 {

// The byte link to the reader/writer's serial line through the device server, as
// the R/W commands, the boot-mode protocol and the detection see it. The controller
// implements it over TCP; protocol tests may script it in memory.
class ByteLink {
public:
    virtual ~ByteLink() = default;

    // --- link state ---------------------------------------------------------
    virtual bool IsLinkOpen() const = 0;
    // The device server's address and TCP port that OpenLink connects to.
    virtual void SetLinkTarget(const tagTCPIPPara& target) = 0;
    // Connects to the link target; 1 when connected within the link time-out, 0 at
    // once when the connect failed (LastLinkFailure says why). A connect refused
    // right after a setup write (the device server restarting its channel) is tried
    // again a few times.
    virtual int OpenLink() = 0;
    // Closes the connection and waits until it is closed.
    virtual void DropLink() = 0;
    // Drops the link and switches the device server's serial speed; the link stays
    // closed until the next OpenLink. Before the first setup write to a link target
    // the device server must be free for us (ClaimLinkTarget); otherwise nothing is
    // written (NotWritten).
    virtual SpeedSwitchResult SetLinkSpeed(SpeedIndex speed) = 0;
    // Is the link target's device server ours to reconfigure? Another client holding
    // its TCP link (another PC's tool in the middle of a write) must be left alone.
    // Asked once per link target: none when it is free (or was found free before).
    virtual LinkFailure ClaimLinkTarget() = 0;
    // Why the last connect (or claim) failed; none after a success.
    virtual LinkFailure LastLinkFailure() const = 0;

    // --- bytes --------------------------------------------------------------
    // Empties the receive ring, then sends; the count of bytes accepted (0 when the
    // link is closed). The transmit dump shows bytes [maskFrom, maskFrom+maskLength)
    // as "**".
    virtual int SendBytes(const QByteArray& bytes, int maskFrom, int maskLength) = 0;
    int SendBytes(const QByteArray& bytes) { return SendBytes(bytes, 0, 0); }
    virtual int RxAvailable() const = 0;
    // The next unread byte (0 when none is left).
    virtual std::uint8_t ReadRxByte() = 0;
    virtual std::uint8_t PeekRxByte(int offset) const = 0;
    virtual void FlushRx() = 0;
    // Waits until `count` unread bytes are in, or the deadline passes, or the
    // exchange is cancelled. Reads nothing.
    virtual bool WaitRxBytes(int count, const Deadline& deadline) = 0;
    // A deadline `budget` from now on the link's clock.
    virtual Deadline DeadlineIn(Millis budget) = 0;
    // One pass of the event queue, so late bytes reach the ring.
    virtual void PumpEvents() = 0;

    // --- cancellation ---------------------------------------------------------
    // The session's stop: waits on the link end at once when it is set; the fixed
    // pauses of the protocols watch it as well.
    virtual const CancelToken& Cancellation() const = 0;
    bool Cancelled() const { return Cancellation().IsCancelled(); }

    // --- the exchange's log ---------------------------------------------------
    virtual void WriteLog(const QString& text, bool force) = 0;
    virtual const DisplaySwitches& Display() const = 0;
};

}  // namespace kx4
