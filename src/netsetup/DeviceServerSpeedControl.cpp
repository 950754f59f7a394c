#include "DeviceServerSpeedControl.h"

#include "EventWait.h"
#include "TXPortUDP.h"
#include "XPortProtocol.h"

namespace kx4 {

int DeviceServerSpeedControl::ConfigureSerialSpeed(SpeedIndex speed, const QString& address)
{
    TXPortUDP udp(log_, udpPort_, localPort_, ticks_);
    udp.SendCommand(address, xport::kSetupQuery);
    const int ok = udp.WaitReply(xport::kSetupReplyLength);
    if (ok != 0) {
        auto& speedByte = udp.ReplyBuffer[xport::kSpeedByteIndex];
        speedByte = static_cast<std::uint8_t>((speedByte & 0xF0U) | xport::SpeedCodeOf(speed));
        Pause(Timing().udpBeforeWrite);
        const QByteArray record(reinterpret_cast<const char*>(udp.ReplyBuffer.data()) + xport::kHeaderLength,
                                xport::kSetupRecordLength);
        udp.SendCommandData(address, xport::kSetupWrite, record);
        if (udp.WaitReply(xport::kWriteAckLength) != 0 && udp.ReplyBuffer[xport::kCommandIndex] == xport::kWriteAck) {
            // The device server applies the new record; give it time before the link is reopened.
            Pause(Timing().udpSettle);
            udp.Disconnect();
        }
    }
    udp.Disconnect();

    // Reopen the endpoint, bounded by the reopen time.
    const Deadline reopen(ticks_, Timing().udpReopen);
    EventWait wait;
    wait.Until([&] { return udp.EnsureConnected() != 0; }, reopen);
    return ok;
}

}  // namespace kx4
