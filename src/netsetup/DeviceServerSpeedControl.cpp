#include "DeviceServerSpeedControl.h"

#include "EventWait.h"
#include "TXPortUDP.h"
#include "XPortProtocol.h"

#include <QCoreApplication>

#include <functional>

namespace kx4 {
namespace {

// The speed code's byte in the setup record (datagram byte 21).
constexpr qsizetype kRecordSpeedAt = xport::kSpeedByteIndex - xport::kHeaderLength;

// One setup query: the 120-byte record of the answer, taken before anything else can
// arrive; none (and the time-out line) without an answer. `sent` runs once the query is
// out (the endpoint is bound by then).
std::optional<QByteArray> QuerySetupRecord(TXPortUDP& udp, const QString& address,
                                           const std::function<void()>& sent = {})
{
    udp.SendCommand(address, xport::kSetupQuery);
    if (sent) {
        sent();
    }
    if (udp.WaitReply(xport::kSetupReplyLength) == 0) {
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char*>(udp.ReplyBuffer.data()) + xport::kHeaderLength,
                      xport::kSetupRecordLength);
}

}  // namespace

SerialSpeedReading DeviceServerSpeedControl::ReadSerialSpeed(const QString& address)
{
    TXPortUDP udp(log_, udpPort_, localPort_, ticks_, cancel_, debugLog_);
    const std::optional<QByteArray> record = QuerySetupRecord(udp, address);
    udp.Disconnect();
    if (!record) {
        return {};
    }
    const auto code = static_cast<std::uint8_t>(static_cast<std::uint8_t>((*record)[kRecordSpeedAt]) & 0x0FU);
    return {true, code, xport::SpeedOfCode(code)};
}

QString DeviceServerSpeedControl::FreePortNotice(std::uint16_t localPort)
{
    return QCoreApplication::translate("kx4::DeviceServerSpeedControl",
                                       "UDPポート%1は他のプログラムが使用中のため、空いているポートから通信します。")
        .arg(localPort);
}

SpeedSwitchResult DeviceServerSpeedControl::SwitchSerialSpeed(SpeedIndex speed, const QString& address,
                                                              const WriteGate& mayWrite)
{
    TXPortUDP udp(log_, udpPort_, localPort_, ticks_, cancel_, debugLog_);
    std::optional<QByteArray> setupRecord = QuerySetupRecord(udp, address, [&] {
        // Nothing is wrong then: one line with the debug display says so.
        if (udp.TookFreePort() && !freePortNoticeWritten_ && debugLog_) {
            freePortNoticeWritten_ = true;
            debugLog_(FreePortNotice(localPort_));
        }
    });
    SpeedSwitchResult result = setupRecord ? SpeedSwitchResult::Switched : SpeedSwitchResult::Unanswered;
    if (setupRecord && mayWrite && !mayWrite()) {
        result = SpeedSwitchResult::NotWritten;  // the device server is left as it is
    } else if (setupRecord) {
        // Only the speed code changes.
        QByteArray& record = *setupRecord;
        const auto received = static_cast<std::uint8_t>(record[kRecordSpeedAt]);
        record[kRecordSpeedAt] = static_cast<char>((received & 0xF0U) | xport::SpeedCodeOf(speed));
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
        return result;
    }

    // Reopen the endpoint, bounded by the reopen time.
    const Deadline reopen(ticks_, Timing().udpReopen);
    EventWait wait;
    wait.StopOn(cancel_);
    wait.Until([&] { return udp.EnsureConnected() != 0; }, reopen);
    return result;
}

}  // namespace kx4
