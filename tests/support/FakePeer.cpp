/*
 * A loopback TCP server that answers with scripted replies once enough request bytes have arrived.
 * TakeConnection adopts each new socket, and ReadClient counts the incoming bytes and completes
 * every queued step they cover, writing each reply through Send. Steps run in the order Expect
 * queued them and stay queued across reconnects; only the byte count restarts.
 */
#include "FakePeer.h"
#include <algorithm>

#include <sys/socket.h>

namespace kx4::test {

FakePeer::FakePeer(QObject* parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &FakePeer::TakeConnection);
}

bool FakePeer::Listen(const QHostAddress& address)
{
    return server_.listen(address, 0);
}

void FakePeer::Expect(int requestLength, const QByteArray& reply, int pieces)
{
    steps_.push_back({requestLength, reply, pieces});
}

void FakePeer::Send(const QByteArray& bytes)
{
    if (client_ != nullptr) {
        client_->write(bytes);
        client_->flush();
    }
}

void FakePeer::CloseClient()
{
    if (client_ != nullptr) {
        client_->disconnectFromHost();
    }
}

void FakePeer::ResetClient()
{
    if (client_ != nullptr) {
        // A zero linger time makes the close a reset (RST) instead of a FIN.
        const linger immediate{1, 0};
        ::setsockopt(static_cast<int>(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate,
                     sizeof immediate);
        client_->abort();
    }
}

void FakePeer::TakeConnection()
{
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        ++connections_;
        // A newer connection replaces the current one; ReadClient's check below ignores anything
        // the old socket still reports.
        if (client_ != nullptr) {
            client_->deleteLater();
        }
        client_ = next;
        pendingRequestBytes_ = 0;
        connect(client_, &QTcpSocket::readyRead, this, &FakePeer::ReadClient);
    }
}

void FakePeer::ReadClient()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket == nullptr || socket != client_) {
        return;
    }
    const QByteArray chunk = socket->readAll();
    received += chunk;
    pendingRequestBytes_ += static_cast<int>(chunk.size());
    // One chunk can complete several steps, and bytes beyond them count toward the next step: with
    // steps of 3 and 2 bytes, a 6-byte chunk sends both replies and leaves 1 byte pending.
    while (!steps_.empty() && pendingRequestBytes_ >= steps_.front().requestLength) {
        const Step step = steps_.front();
        steps_.pop_front();
        pendingRequestBytes_ -= step.requestLength;
        const int pieces = std::max(1, step.pieces);
        // Rounds up, so a 10-byte reply in 3 pieces goes out as 4, 4 and 2 bytes; an empty reply
        // sends nothing.
        const int pieceSize = std::max<int>(1, static_cast<int>((step.reply.size() + pieces - 1) / pieces));
        for (int at = 0; at < step.reply.size(); at += pieceSize) {
            Send(step.reply.mid(at, pieceSize));
        }
    }
    if (onReceive_) {
        onReceive_(chunk);
    }
}

}  // namespace kx4::test
