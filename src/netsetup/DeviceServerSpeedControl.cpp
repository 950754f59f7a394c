#include "DeviceServerSpeedControl.h"

#include "TXPortUDP.h"
#include "XPortProtocol.h"

namespace kx4 {

void DeviceServerSpeedControl::SetLinkSpeed(int speedIndex)
{
    if (c_.IsLinkOpen()) {
        c_.DropLink();
        c_.WaitLinkState(0);
    }
    // Without an answer the device server keeps its speed; the caller's probe or
    // handshake at the new speed tells.
    ConfigureSerialSpeed(speedIndex, c_.LinkTarget.IPAddress);
}

int DeviceServerSpeedControl::ConfigureSerialSpeed(int speedIndex, const QString& address)
{
    TXPortUDP udp(c_.LogMemo(), c_.Network().udpPort, c_.Ticks());
    udp.SendCommand(address, xport::kSetupQuery);
    const int ok = udp.WaitReply(xport::kSetupReplyLength);
    if (ok != 0) {
        auto& speedByte = udp.ReplyBuffer[xport::kSpeedByteIndex];
        speedByte = static_cast<std::uint8_t>((speedByte & 0xF0U) | xport::SpeedCodeOfIndex(speedIndex));
        TFlashWrRXCont::Pause(Timing().udpBeforeWrite);
        const QByteArray record(reinterpret_cast<const char*>(udp.ReplyBuffer.data()) + xport::kHeaderLength,
                                xport::kSetupRecordLength);
        udp.SendCommandData(address, xport::kSetupWrite, record);
        if (udp.WaitReply(xport::kWriteAckLength) != 0 && udp.ReplyBuffer[xport::kCommandIndex] == xport::kWriteAck) {
            // The device server applies the new record; give it time before the link is reopened.
            TFlashWrRXCont::Pause(Timing().udpSettle);
            udp.Disconnect();
        }
    }
    udp.Disconnect();

    // Reopen the endpoint, bounded by the controller's stopwatch.
    c_.ElapsedTimer(0, Timing().udpReopen);
    while (udp.EnsureConnected() == 0) {
        c_.PumpAndWait();
        if (c_.ElapsedTimer(1, Timing().udpReopen) != 0) {
            break;
        }
    }
    return ok;
}

}  // namespace kx4
