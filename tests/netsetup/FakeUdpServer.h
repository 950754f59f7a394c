#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

#include <functional>

namespace kx4::test {

// The device server's UDP configuration endpoint as a scripted loopback peer in the
// test's own thread, bound to one loopback address. A tool asked to use the same
// port finds it taken and asks from a free port, as on a host that runs a device
// server.
class FakeUdpServer : public QObject {
    Q_OBJECT

public:
    struct Datagram {
        QByteArray data;
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    // Port 0 picks a free port.
    bool Bind(const QHostAddress& address, quint16 port = 0);
    quint16 Port() const { return socket_.localPort(); }
    QString Address() const { return socket_.localAddress().toString(); }

    // Called for every datagram received; the replies go back to its sender.
    std::function<QList<QByteArray>(const QByteArray& request)> responder;
    void SendTo(const QByteArray& data, const QHostAddress& address, quint16 port);

    QList<Datagram> received;

private:
    void ReadPending();

    QUdpSocket socket_;
};

// The 124-byte setup reply: header 00 00 00 F9 and a recognisable 120-byte record
// whose byte 17 (datagram byte 21) is `speedByte`.
QByteArray SetupReply(std::uint8_t speedByte, int length = 124);

}  // namespace kx4::test
