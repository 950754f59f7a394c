/*
 * Implements the scripted UDP peer: Bind hooks readyRead to ReadPending, which records each
 * datagram and sends every responder reply back to that datagram's sender address and port.
 */
#include "FakeUdpServer.h"

#include <QNetworkDatagram>

namespace kx4::test {

bool FakeUdpServer::Bind(const QHostAddress& address, quint16 port)
{
    // UniqueConnection keeps a second Bind from connecting twice and handling each datagram twice.
    connect(&socket_, &QUdpSocket::readyRead, this, &FakeUdpServer::ReadPending, Qt::UniqueConnection);
    return socket_.bind(address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

void FakeUdpServer::SendTo(const QByteArray& data, const QHostAddress& address, quint16 port)
{
    socket_.writeDatagram(data, address, port);
}

void FakeUdpServer::ReadPending()
{
    // Drains every pending datagram per readyRead.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        const auto senderPort = static_cast<quint16>(datagram.senderPort());
        received.append({datagram.data(), datagram.senderAddress(), senderPort});
        if (responder) {
            for (const QByteArray& reply : responder(datagram.data())) {
                SendTo(reply, datagram.senderAddress(), senderPort);
            }
        }
    }
}

QByteArray SetupReply(std::uint8_t speedByte, int length)
{
    QByteArray reply(length, '\0');
    reply[3] = static_cast<char>(0xF9);
    for (int i = 4; i < length; ++i) {
        // Fills the record with a nonzero pattern (byte 4 is 57), then overwrites byte 21 with the
        // speed; length must exceed 21.
        reply[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    }
    reply[21] = static_cast<char>(speedByte);
    return reply;
}

}  // namespace kx4::test
