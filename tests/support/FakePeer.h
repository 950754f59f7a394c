#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>

namespace kx4::test {

// A scripted TCP peer on loopback, in the test's own thread: the controller's
// waits pump events, so the peer answers while the tool waits. Each scripted step
// waits for a number of request bytes and then answers (or stays silent).
class FakePeer : public QObject {
    Q_OBJECT

public:
    explicit FakePeer(QObject* parent = nullptr);
    // Listens on an ephemeral port of the given loopback address.
    bool Listen(const QHostAddress& address = QHostAddress::LocalHost);
    quint16 Port() const { return server_.serverPort(); }
    QString Address() const { return server_.serverAddress().toString(); }

    // When `requestLength` more bytes have arrived, send `reply` (may be empty),
    // optionally split into pieces sent as separate writes.
    void Expect(int requestLength, const QByteArray& reply, int pieces = 1);
    // Called for every chunk received, after the scripted steps ran.
    void OnReceive(std::function<void(const QByteArray& chunk)> handler) { onReceive_ = std::move(handler); }
    void Send(const QByteArray& bytes);
    void CloseClient();
    // Drops the connection with a reset, as a device server that restarts does.
    void ResetClient();

    bool HasClient() const { return client_ != nullptr && client_->state() == QAbstractSocket::ConnectedState; }
    int Connections() const { return connections_; }
    QByteArray received;  // everything received since the start

private:
    void TakeConnection();
    void ReadClient();

    struct Step {
        int requestLength;
        QByteArray reply;
        int pieces;
    };
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    std::deque<Step> steps_;
    int pendingRequestBytes_ = 0;
    int connections_ = 0;
    std::function<void(const QByteArray&)> onReceive_;
};

}  // namespace kx4::test
