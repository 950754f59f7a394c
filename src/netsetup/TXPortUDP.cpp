#include "TXPortUDP.h"

#include "Deadline.h"
#include "EventWait.h"
#include "LogLines.h"
#include "XPortProtocol.h"

#include <QNetworkDatagram>

#include <algorithm>

namespace kx4 {
namespace {

QByteArray Header(std::uint8_t command)
{
    QByteArray header(xport::kHeaderLength, '\0');
    header[xport::kCommandIndex] = static_cast<char>(command);
    return header;
}

}  // namespace

TXPortUDP::TXPortUDP(LogPane* logTarget, std::uint16_t udpPort, TickSource& ticks, const CancelToken* cancel,
                     DebugLog debugLog)
    : TXPortUDP(logTarget, udpPort, udpPort, ticks, cancel, std::move(debugLog))
{
}

TXPortUDP::TXPortUDP(LogPane* logTarget, std::uint16_t udpPort, std::uint16_t localPort, TickSource& ticks,
                     const CancelToken* cancel, DebugLog debugLog)
    : logTarget_(logTarget),
      udpPort_(udpPort),
      localPort_(localPort),
      ticks_(ticks),
      cancel_(cancel),
      debugLog_(std::move(debugLog))
{
    connect(&IdUDPServer1, &QUdpSocket::readyRead, this, &TXPortUDP::ReadPendingDatagrams);
}

TXPortUDP::~TXPortUDP()
{
    IdUDPServer1.close();
}

void TXPortUDP::WriteLine(const QString& text)
{
    AppendLogLine(logTarget_, text, true, false);
}

bool TXPortUDP::IsOpen() const
{
    return IdUDPServer1.state() == QAbstractSocket::BoundState;
}

int TXPortUDP::Connect()
{
    // Qt enables broadcast on UDP sockets by itself. The endpoint is never shared:
    // of two sockets on one port the kernel hands each datagram to one of them, so
    // another tool on this PC would take our replies. When the port is taken (by
    // another tool, or a device server on this host), a free port of our own serves
    // as well: device servers answer to the port a request came from.
    bool bound = IdUDPServer1.bind(QHostAddress::AnyIPv4, localPort_, QAbstractSocket::DontShareAddress);
    if (!bound && localPort_ != 0 && IdUDPServer1.error() == QAbstractSocket::AddressInUseError) {
        IdUDPServer1.abort();
        bound = IdUDPServer1.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
        tookFreePort_ = tookFreePort_ || bound;
    }
    if (!bound) {
        WriteLine(tr("接続エラー"));
        return 0;
    }
    Pause(Timing().udpOpenPause, cancel_);
    return 1;
}

int TXPortUDP::Disconnect()
{
    // Datagrams that arrived before the close are still delivered (a device
    // information datagram follows the write acknowledgement).
    if (IsOpen() && IdUDPServer1.hasPendingDatagrams()) {
        ReadPendingDatagrams();
    }
    IdUDPServer1.close();
    if (IdUDPServer1.state() != QAbstractSocket::UnconnectedState) {
        WriteLine(tr("切断エラー"));
    }
    return 1;
}

int TXPortUDP::EnsureConnected()
{
    return IsOpen() ? 1 : Connect();
}

void TXPortUDP::SendCommand(const QString& address, std::uint8_t command)
{
    SendCommandData(address, command, {});
}

void TXPortUDP::SendCommandData(const QString& address, std::uint8_t command, const QByteArray& data)
{
    const QByteArray datagram = Header(command) + data;
    ReplyLength = 0;
    awaited_.reset();
    acceptSender_ = {};
    sink_ = {};
    EnsureConnected();  // sent whatever the result, as the device server may still answer
    // Whatever is queued now arrived before the request: it answers nothing.
    if (IsOpen()) {
        ReadPendingDatagrams();
    }
    awaited_ = xport::AnswerTo(command);
    SendDatagram(address, datagram);
}

void TXPortUDP::CollectAnswers(std::uint8_t request, SenderFilter acceptSender, AnswerSink sink)
{
    ReplyLength = 0;
    askedServer_.clear();
    acceptSender_ = std::move(acceptSender);
    sink_ = std::move(sink);
    EnsureConnected();
    if (IsOpen()) {
        ReadPendingDatagrams();
    }
    awaited_ = xport::AnswerTo(request);
}

void TXPortUDP::SendRequestTo(const QHostAddress& destination, std::uint8_t command)
{
    IdUDPServer1.writeDatagram(Header(command), destination, udpPort_);
}

void TXPortUDP::SendDatagram(const QString& address, const QByteArray& datagram)
{
    askedServer_ = QHostAddress(address);
    IdUDPServer1.writeDatagram(datagram, askedServer_, udpPort_);
}

int TXPortUDP::WaitReply(int minimumLength)
{
    EventWait wait;
    wait.WakeOn(&IdUDPServer1, &QUdpSocket::readyRead);
    wait.StopOn(cancel_);
    if (wait.Until([&] { return ReplyLength >= minimumLength; }, Deadline(ticks_, Timing().udpReply))) {
        return 1;
    }
    if (IsCancelled(cancel_)) {
        return 0;
    }
    WriteLine(tr("レスポンス待ち　タイムオーバー"));
    return 0;
}

bool TXPortUDP::IsFromAskedServer(const QHostAddress& sender, quint16 senderPort) const
{
    // A reply from anyone else (a spoofed or stray datagram, or our own query looped
    // back) must not reconfigure the link.
    if (senderPort != udpPort_) {
        return false;
    }
    if (acceptSender_) {
        bool isIPv4 = false;
        const quint32 address = sender.toIPv4Address(&isIPv4);
        return isIPv4 && acceptSender_(address);
    }
    return !askedServer_.isNull() && sender.isEqual(askedServer_, QHostAddress::ConvertV4MappedToIPv4);
}

bool TXPortUDP::IsAwaitedAnswer(const QByteArray& datagram) const
{
    return awaited_.has_value() && datagram.size() >= awaited_->length &&
           (!awaited_->commandKnown || static_cast<std::uint8_t>(datagram[xport::kCommandIndex]) == awaited_->command);
}

void TXPortUDP::Ignore(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort) const
{
    if (debugLog_) {
        debugLog_(QStringLiteral("UDP ignored: %1 bytes from %2:%3")
                      .arg(datagram.size())
                      .arg(sender.toString())
                      .arg(senderPort));
    }
}

void TXPortUDP::ReadPendingDatagrams()
{
    while (IdUDPServer1.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = IdUDPServer1.receiveDatagram(kReplyBufferSize);
        const auto senderPort = static_cast<quint16>(datagram.senderPort());
        const QByteArray data = datagram.data();
        if (!datagram.isValid() || !IsFromAskedServer(datagram.senderAddress(), senderPort)) {
            Ignore(data, datagram.senderAddress(), senderPort);
            continue;
        }
        if (sink_ && IsAwaitedAnswer(data)) {
            sink_(datagram.senderAddress(), data);
            continue;
        }
        if (IsAwaitedAnswer(data)) {
            // The first answer counts; a later datagram cannot replace the record.
            awaited_.reset();
            IdUDPServer1UDPRead(data);
            continue;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
        if (DecodeDeviceInfo(static_cast<int>(data.size()), bytes) == 0) {
            Ignore(data, datagram.senderAddress(), senderPort);
        }
    }
}

void TXPortUDP::IdUDPServer1UDPRead(const QByteArray& datagram)
{
    // A longer datagram keeps its first 1024 bytes; its length is what was kept, so
    // nothing ever reads past the buffer.
    const int kept = std::min(static_cast<int>(datagram.size()), kReplyBufferSize);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(datagram.constData()), kept, ReplyBuffer.begin());
    ReplyLength = kept;
    DecodeDeviceInfo(ReplyLength, ReplyBuffer.data());
}

int TXPortUDP::DecodeDeviceInfo(int length, const std::uint8_t* bytes)
{
    const std::optional<xport::DeviceInfo> info = xport::ParseDeviceInfo(length, bytes);
    if (!info) {
        return 0;
    }
    WriteLine(QStringLiteral("ID : ") + xport::DeviceIdText(*info));
    WriteLine(QStringLiteral("Firmware : ") + xport::FirmwareText(*info));
    WriteLine(QStringLiteral("MAC Address : ") + xport::MacText(*info));
    return 1;
}

}  // namespace kx4
