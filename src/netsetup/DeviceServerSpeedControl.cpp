#include "DeviceServerSpeedControl.h"

#include "EventWait.h"
#include "TXPortUDP.h"
#include "XPortProtocol.h"

namespace kx4 {

QString DeviceServerSpeedControl::FreePortNotice(std::uint16_t localPort)
{
    return QStringLiteral("UDPポート%1は他のプログラムが使用中のため、空いているポートから通信します。").arg(localPort);
}

int DeviceServerSpeedControl::ConfigureSerialSpeed(SpeedIndex speed, const QString& address)
{
    TXPortUDP udp(log_, udpPort_, localPort_, ticks_, cancel_, debugLog_);
    udp.SendCommand(address, xport::kSetupQuery);
    // Nothing is wrong then: one line with the debug display says so.
    if (udp.TookFreePort() && !freePortNoticeWritten_ && debugLog_) {
        freePortNoticeWritten_ = true;
        debugLog_(FreePortNotice(localPort_));
    }
    const int ok = udp.WaitReply(xport::kSetupReplyLength);
    if (ok != 0) {
        // The record as received, taken before anything else can arrive; only the
        // speed code changes.
        QByteArray record(reinterpret_cast<const char*>(udp.ReplyBuffer.data()) + xport::kHeaderLength,
                          xport::kSetupRecordLength);
        const qsizetype speedAt = xport::kSpeedByteIndex - xport::kHeaderLength;
        const auto received = static_cast<std::uint8_t>(record[speedAt]);
        record[speedAt] = static_cast<char>((received & 0xF0U) | xport::SpeedCodeOf(speed));
        // A cancel before the write leaves the device server as it was.
        if (Pause(Timing().udpBeforeWrite, cancel_)) {
            udp.SendCommandData(address, xport::kSetupWrite, record);
            if (udp.WaitReply(xport::kWriteAckLength) != 0 &&
                udp.ReplyBuffer[xport::kCommandIndex] == xport::kWriteAck) {
                // The device server applies the new record; give it time before the link is reopened.
                Pause(Timing().udpSettle, cancel_);
                udp.Disconnect();
            }
        }
    }
    udp.Disconnect();
    if (IsCancelled(cancel_)) {
        return ok;
    }

    // Reopen the endpoint, bounded by the reopen time.
    const Deadline reopen(ticks_, Timing().udpReopen);
    EventWait wait;
    wait.StopOn(cancel_);
    wait.Until([&] { return udp.EnsureConnected() != 0; }, reopen);
    return ok;
}

}  // namespace kx4
