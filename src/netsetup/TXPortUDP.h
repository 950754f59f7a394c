#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <array>
#include <cstdint>

namespace kx4 {

class LogPane;
class TickSource;

// The device server's UDP configuration endpoint for one speed change. Bound to the
// configuration port on all local addresses (shared, so a device server on this host
// can use the same port), or to another local port, broadcast on. Its lines go straight to the log pane,
// whatever the debug display.
class TXPortUDP : public QObject {
    Q_OBJECT

public:
    static constexpr int kReplyBufferSize = 1024;

    TXPortUDP(LogPane* logTarget, std::uint16_t udpPort, TickSource& ticks);
    // Bound to `localPort` instead (0: a free port of its own); requests still go to,
    // and replies still must come from, the configuration port `udpPort`.
    TXPortUDP(LogPane* logTarget, std::uint16_t udpPort, std::uint16_t localPort, TickSource& ticks);
    ~TXPortUDP() override;
    TXPortUDP(const TXPortUDP&) = delete;
    TXPortUDP& operator=(const TXPortUDP&) = delete;

    // Opens the endpoint and lets it settle; 0 (and "接続エラー") when it cannot bind.
    int Connect();
    // Closes the endpoint; always 1 ("切断エラー" when it stays open).
    int Disconnect();
    int EnsureConnected();

    // Sends 00 00 00 command to the configuration port of `address`. Forgets the last
    // reply first, so only an answer to this message counts.
    void SendCommand(const QString& address, std::uint8_t command);
    // As SendCommand, with `data` after the header.
    void SendCommandData(const QString& address, std::uint8_t command, const QByteArray& data);

    // Waits until a reply of at least `minimumLength` bytes is in; 0 (and the
    // time-out line) after the UDP reply time.
    int WaitReply(int minimumLength);

    // Takes one datagram from the device server: stores its first 1024 bytes and
    // decodes device information.
    void IdUDPServer1UDPRead(const QByteArray& datagram);
    // Logs ID, firmware version and MAC address of a device-information datagram
    // (byte 3 = F7, at least 30 bytes); 1 when it was one.
    int DecodeDeviceInfo(int length, const std::uint8_t* bytes);

    bool IsOpen() const;
    std::array<std::uint8_t, kReplyBufferSize> ReplyBuffer{};
    int ReplyLength = 0;

private:
    void ReadPendingDatagrams();
    bool IsFromAskedServer(const QHostAddress& sender, quint16 senderPort) const;
    void SendDatagram(const QString& address, const QByteArray& datagram);
    void WriteLine(const QString& text);

    QUdpSocket IdUDPServer1;
    LogPane* logTarget_;
    std::uint16_t udpPort_;
    std::uint16_t localPort_;
    TickSource& ticks_;
    QHostAddress askedServer_;
};

}  // namespace kx4
