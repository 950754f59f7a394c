#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include "XPortProtocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace kx4 {

class CancelToken;
class LogPane;
class TickSource;

// The device server's UDP configuration endpoint for one speed change. Bound, never
// shared, to the configuration port on all local addresses, or to another local
// port; a free port when that one is taken. Broadcast on. Its lines go straight to
// the log pane, whatever the debug display.
//
// A datagram answers a request only when it comes from the asked device server's
// configuration port after the request was sent, with the answer's command byte and
// its full length; the first such datagram is the answer. Device information is
// decoded whenever it comes; anything else is ignored (a debug line says so).
class TXPortUDP : public QObject {
    Q_OBJECT

public:
    static constexpr int kReplyBufferSize = 1024;

    // Shown with the debug display only.
    using DebugLog = std::function<void(const QString&)>;

    // A set `cancel` ends the open pause and the reply waits at once.
    TXPortUDP(LogPane* logTarget, std::uint16_t udpPort, TickSource& ticks, const CancelToken* cancel = nullptr,
              DebugLog debugLog = {});
    // Bound to `localPort` instead (0: a free port of its own); requests still go to,
    // and replies still must come from, the configuration port `udpPort`.
    TXPortUDP(LogPane* logTarget, std::uint16_t udpPort, std::uint16_t localPort, TickSource& ticks,
              const CancelToken* cancel = nullptr, DebugLog debugLog = {});
    ~TXPortUDP() override;
    TXPortUDP(const TXPortUDP&) = delete;
    TXPortUDP& operator=(const TXPortUDP&) = delete;

    // Opens the endpoint and lets it settle; 0 (and "接続エラー") when it cannot bind.
    int Connect();
    // Closes the endpoint; always 1 ("切断エラー" when it stays open).
    int Disconnect();
    int EnsureConnected();

    // Sends 00 00 00 command to the configuration port of `address`. Forgets the last
    // reply and drops what is already queued first, so only an answer to this
    // message counts.
    void SendCommand(const QString& address, std::uint8_t command);
    // As SendCommand, with `data` after the header.
    void SendCommandData(const QString& address, std::uint8_t command, const QByteArray& data);

    // Answers from many device servers (discovery): from now on every datagram from the
    // configuration port of a sender `acceptSender` takes (IPv4, host byte order) with
    // the shape of the answer to `request` goes to `sink`, not into ReplyBuffer; the rest
    // is ignored. Drops what is already queued. Ends with the next SendCommand.
    using SenderFilter = std::function<bool(quint32 address)>;
    using AnswerSink = std::function<void(const QHostAddress& sender, const QByteArray& datagram)>;
    void CollectAnswers(std::uint8_t request, SenderFilter acceptSender, AnswerSink sink);
    // Sends 00 00 00 command to the configuration port of `destination` (a device server
    // or a broadcast address) while collecting; nothing is reset.
    void SendRequestTo(const QHostAddress& destination, std::uint8_t command);

    // Waits until a reply of at least `minimumLength` bytes is in; 0 (and the
    // time-out line) after the UDP reply time, 0 without a line when cancelled.
    int WaitReply(int minimumLength);

    // Takes one answer from the device server: stores its first 1024 bytes and
    // decodes device information.
    void IdUDPServer1UDPRead(const QByteArray& datagram);
    // Logs ID, firmware version and MAC address of a device-information datagram
    // (byte 3 = F7, at least 30 bytes); 1 when it was one.
    int DecodeDeviceInfo(int length, const std::uint8_t* bytes);

    bool IsOpen() const;
    // The local port was taken by another socket, so a free one was bound instead.
    bool TookFreePort() const { return tookFreePort_; }
    std::array<std::uint8_t, kReplyBufferSize> ReplyBuffer{};
    int ReplyLength = 0;

private:
    void ReadPendingDatagrams();
    bool IsFromAskedServer(const QHostAddress& sender, quint16 senderPort) const;
    bool IsAwaitedAnswer(const QByteArray& datagram) const;
    void Ignore(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort) const;
    void SendDatagram(const QString& address, const QByteArray& datagram);
    void WriteLine(const QString& text);

    QUdpSocket IdUDPServer1;
    LogPane* logTarget_;
    std::uint16_t udpPort_;
    std::uint16_t localPort_;
    TickSource& ticks_;
    const CancelToken* cancel_;
    DebugLog debugLog_;
    QHostAddress askedServer_;
    // Set while collecting answers from many device servers.
    SenderFilter acceptSender_;
    AnswerSink sink_;
    // Set from the request's send until its answer is taken.
    std::optional<xport::AnswerShape> awaited_;
    bool tookFreePort_ = false;
};

}  // namespace kx4
