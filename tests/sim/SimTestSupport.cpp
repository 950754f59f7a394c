/*
 * Helpers that drive the simulated device only through its TCP and UDP sockets. hex and dump
 * convert between spaced hex text and bytes, so requests and expected replies are written and
 * compared as text, and rwFrame and bootPacket append the two checksum styles. RawClient wraps one
 * blocking QTcpSocket, and udpExchange with setServerSpeed changes the device server's line speed
 * over UDP. HostSession chains these into the tool's steps in a fixed order: entry frame,
 * reconnect at 19200, bit-rate match, MCU selection, then reconnect at 115200. Each step asserts
 * the reply that makes the next step possible.
 */
#include "SimTestSupport.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>

namespace kx4simtest {

QByteArray hex(const char *text)
{
    // Spaces are stripped first, so "02 00 4F" becomes the three bytes 02, 00, 4F.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString dump(const QByteArray &bytes)
{
    // Uppercase and space-separated, the same form the literals in the tests use, so an EXPECT_EQ
    // on two dumps prints both sides readably.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray rwFrame(quint8 command, const QByteArray &data)
{
    QByteArray f;
    // The second byte is always 00, and the length byte holds data.size() modulo 256.
    f.append('\x02').append('\0').append(static_cast<char>(command)).append(static_cast<char>(data.size()));
    f.append(data).append('\x03');
    // The checksum is the byte sum from STX through ETX. For 02 00 4F 02 90 00 03 it is
    // 0x02+0x4F+0x02+0x90+0x03 = 0xE6.
    quint8 sum = 0;
    for (char c : f)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    f.append(static_cast<char>(sum)).append('\x0D');
    return f;
}

quint8 bootSum(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // Returns the negated sum, so a packet plus its SUM byte adds up to 0 modulo 256. For 50 FF FF
    // FF FF the sum is 0x44C, its low byte is 4C, and the result is B4.
    return static_cast<quint8>(-sum);
}

QByteArray bootPacket(quint8 command, const QByteArray &data)
{
    QByteArray p;
    // The size byte counts only the data, not the command or the SUM.
    p.append(static_cast<char>(command)).append(static_cast<char>(data.size())).append(data);
    p.append(static_cast<char>(bootSum(p)));
    return p;
}

DeviceConfig testConfig(Mcu mcu)
{
    DeviceConfig c;
    c.address = QHostAddress(QStringLiteral("127.0.0.2"));
    // Port 0 lets the system pick a free port for each device, so tests never collide.
    c.tcpPort = 0;
    c.udpPort = 0;
    c.mcu = mcu;
    c.serverBaud = 115200;  // matches the R/W's own speed: talk at once
    c.rwBaud = 115200;
    return c;
}

bool RawClient::connectTo(const SimulatedDevice &device)
{
    // Any previous socket is destroyed by this assignment before the new connection starts.
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(device.config().address, device.tcpPort());
    if (!socket_->waitForConnected(3000))
        return false;
    // The device server may still close a second client at once: give it the chance to show.
    return true;
}

void RawClient::close()
{
    // Returns at once when there is no socket.
    if (!socket_)
        return;
    socket_->disconnectFromHost();
    // waitForDisconnected is only called when the socket is not already unconnected.
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->waitForDisconnected(1000);
    socket_.reset();
}

bool RawClient::isConnected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void RawClient::send(const QByteArray &bytes)
{
    // ASSERT_TRUE returns from this void function on failure; nothing is written without a socket.
    ASSERT_TRUE(socket_);
    socket_->write(bytes);
    socket_->waitForBytesWritten(1000);
}

QByteArray RawClient::read(int n, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // The time-out covers all waits together, not each one. The loop waits only when the buffer is
    // empty and never asks for more than the missing count.
    while (socket_ && got.size() < n) {
        if (socket_->bytesAvailable() == 0) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !socket_->waitForReadyRead(static_cast<int>(left)))
                break;
        }
        got.append(socket_->read(n - got.size()));
    }
    return got;
}

QByteArray RawClient::readFor(int windowMs)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Keeps reading until the whole window has passed, even after data has arrived, so a late
    // extra byte still shows up.
    while (socket_) {
        got.append(socket_->readAll());
        const qint64 left = windowMs - timer.elapsed();
        if (left <= 0 || !socket_->waitForReadyRead(static_cast<int>(left)))
            break;
    }
    // Picks up bytes that arrived after the last wait timed out.
    if (socket_)
        got.append(socket_->readAll());
    return got;
}

QByteArray RawClient::exchange(const QByteArray &request, int replyBytes, int timeoutMs)
{
    send(request);
    return read(replyBytes, timeoutMs);
}

bool RawClient::waitDisconnected(int timeoutMs)
{
    if (!socket_)
        return true;
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        return true;
    QElapsedTimer timer;
    timer.start();
    // Each wait lets the socket see the device's close. The data read meanwhile is discarded.
    while (timer.elapsed() < timeoutMs) {
        socket_->waitForReadyRead(50);
        socket_->readAll();
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            return true;
    }
    return false;
}

QList<UdpReply> udpExchange(const SimulatedDevice &device, const QByteArray &datagram, int windowMs, int expected)
{
    QUdpSocket socket;
    // Binds to an ephemeral port so the device's replies come back to this socket.
    EXPECT_TRUE(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    socket.writeDatagram(datagram, device.config().address, device.udpPort());
    QList<UdpReply> replies;
    QElapsedTimer timer;
    timer.start();
    // Stops at whichever comes first, the window's end or the expected number of replies. Each
    // wait is at least 1 ms.
    while (timer.elapsed() < windowMs && replies.size() < expected) {
        if (!socket.hasPendingDatagrams()
            && !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, windowMs - timer.elapsed()))))
            continue;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            replies.append({d.data(), d.senderAddress()});
        }
    }
    return replies;
}

int speedCode(int baud)
{
    switch (baud) {
    case 9600: return 2;
    case 19200: return 1;
    case 38400: return 0;
    case 57600: return 9;
    case 115200: return 8;
    default: return -1;
    }
}

bool setServerSpeed(const SimulatedDevice &device, int baud)
{
    const QList<UdpReply> query = udpExchange(device, hex("00 00 00 F8"));
    // A usable reply has a 4-byte header followed by a 120-byte record.
    if (query.size() != 1 || query[0].data.size() < 124)
        return false;
    QByteArray record = query[0].data.mid(4, 120);
    // Only the low nibble of record byte 17 is replaced, and the high nibble is kept. For example,
    // 0x38 set to 19200 becomes 0x31.
    record[17] = static_cast<char>((static_cast<quint8>(record[17]) & 0xF0) | speedCode(baud));
    const QList<UdpReply> ack = udpExchange(device, hex("00 00 00 FD") + record);
    // The acknowledgement must be a single datagram with FB as its fourth byte.
    return ack.size() == 1 && ack[0].data.size() >= 4 && static_cast<quint8>(ack[0].data[3]) == 0xFB;
}

void HostSession::reconnectAt(int baud)
{
    // The old connection is closed before the speed change, because the server may close a second
    // client.
    client_.close();
    ASSERT_TRUE(setServerSpeed(device_, baud));
    ASSERT_TRUE(client_.connectTo(device_));
}

void HostSession::enterProgramMode()
{
    // Same layout as rwFrame, with the checksum computed inline over STX through ETX.
    const QByteArray entry = hex("02 00 4E 0A 9B 34 30 38 33 35 31 39 37 36 03");
    QByteArray frame = entry;
    quint8 sum = 0;
    for (char c : entry)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    frame.append(static_cast<char>(sum)).append('\x0D');
    const QByteArray reply = client_.exchange(frame, 8);
    ASSERT_EQ(reply.size(), 8) << dump(reply);
    // Byte 2 of the reply is '0' for acceptance. A refusal carries '3' there.
    ASSERT_EQ(reply[2], '0') << dump(reply);
    // After acceptance the device listens at 19200, so the host follows.
    reconnectAt(19200);
}

void HostSession::matchBitRate()
{
    // 00 is echoed back, and 55 is answered with E6.
    ASSERT_EQ(dump(client_.exchange(hex("00"), 1)), QStringLiteral("00"));
    ASSERT_EQ(dump(client_.exchange(hex("55"), 1)), QStringLiteral("E6"));
}

void HostSession::openBootMode(Mcu mcu)
{
    enterProgramMode();
    matchBitRate();
    // RX231 takes two packets. The other MCUs take a selection packet that differs per MCU,
    // followed by three more exchanges.
    if (mcu == Mcu::RX231) {
        ASSERT_EQ(dump(client_.exchange(hex("10 04 38 61 30 32 F1"), 1)), QStringLiteral("46"));
        ASSERT_EQ(dump(client_.exchange(hex("3F 07 04 80 00 00 02 02 01 31"), 1)), QStringLiteral("06"));
    } else {
        const QByteArray select = mcu == Mcu::RX630 ? hex("10 04 37 35 30 35 1B") : hex("10 04 37 6E 30 35 E2");
        ASSERT_EQ(dump(client_.exchange(select, 1)), QStringLiteral("06"));
        ASSERT_EQ(dump(client_.exchange(hex("21"), 4)), QStringLiteral("31 01 00 CE"));
        ASSERT_EQ(dump(client_.exchange(hex("11 01 00 EE"), 1)), QStringLiteral("06"));
        ASSERT_EQ(dump(client_.exchange(hex("3F 07 04 80 05 4C 02 04 02 DD"), 1)), QStringLiteral("06"));
    }
    // The boot program's new bit rate is 115200. The 06 confirmation is sent only after
    // reconnecting at that speed.
    reconnectAt(115200);
    ASSERT_EQ(dump(client_.exchange(hex("06"), 1)), QStringLiteral("06"));
}

void HostSession::toProgramEraseState(Mcu mcu)
{
    openBootMode(mcu);
    // The reply to 40 depends on the MCU: 06 for RX231, 26 for the others.
    ASSERT_EQ(dump(client_.exchange(hex("40"), 1)), mcu == Mcu::RX231 ? QStringLiteral("06") : QStringLiteral("26"));
}

QByteArray HostSession::bootCommand(const QByteArray &packet, int replyBytes)
{
    return client_.exchange(packet, replyBytes);
}

}  // namespace kx4simtest
