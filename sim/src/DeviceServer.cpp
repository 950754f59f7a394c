/*
 * Runs the device server's network side: a TCP server that admits one client and passes its bytes
 * to the serial line, and two UDP sockets that answer setup queries, setup writes and
 * device-information queries. Client bytes go through onClientData into SerialLine::fromHost, and
 * the line's output comes back through writeToClient. record_ is the setup record reported and
 * replaced over UDP. Its speed becomes activeBaud_ only when admit() takes the next TCP client.
 * Each UDP reply reads the shared Faults to choose silence, delay, junk or a foreign sender.
 */
#include "DeviceServer.h"

#include "HexText.h"
#include "SerialLine.h"
#include "SetupRecord.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace kx4sim {

namespace {

constexpr char kQuery = static_cast<char>(0xF8);
constexpr char kQueryReply = static_cast<char>(0xF9);
constexpr char kWrite = static_cast<char>(0xFD);
constexpr char kWriteAck = static_cast<char>(0xFB);
constexpr char kDeviceInfoQuery = static_cast<char>(0xF6);
constexpr char kDeviceInfo = static_cast<char>(0xF7);
constexpr int kHeaderSize = 4;
constexpr int kDeviceInfoSize = 30;
const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));
constexpr int kSecondClientGraceMs = 100;

// Builds the four-byte command header: three zero bytes, then the command, e.g. header(kWrite) is
// 00 00 00 FD. Incoming datagrams are compared against it byte for byte.
QByteArray header(char command)
{
    QByteArray bytes(kHeaderSize, '\0');
    bytes[3] = command;
    return bytes;
}

QString peer(const QHostAddress &address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

}  // namespace

DeviceServer::DeviceServer(const DeviceConfig &config, Faults &faults, Counters &counters, SerialLine &line,
                           std::function<void(const QString &)> log, std::function<void(const QByteArray &)> received,
                           QObject *parent)
    : QObject(parent),
      config_(config),
      faults_(faults),
      counters_(counters),
      line_(line),
      log_(std::move(log)),
      received_(std::move(received)),
      tcp_(new QTcpServer(this)),
      udp_(new QUdpSocket(this)),
      udpBroadcast_(new QUdpSocket(this)),
      record_(makeSetupRecord(config.address, config.tcpPort, config.serverBaud)),
      activeBaud_(config.serverBaud)
{
    connect(tcp_, &QTcpServer::newConnection, this, &DeviceServer::onNewConnection);
    connect(udp_, &QUdpSocket::readyRead, this, [this] { onDatagrams(udp_, false); });
    connect(udpBroadcast_, &QUdpSocket::readyRead, this, [this] { onDatagrams(udpBroadcast_, true); });
}

DeviceServer::~DeviceServer()
{
    if (client_)
        client_->abort();
}

bool DeviceServer::listen()
{
    // A failed TCP listen leaves nothing bound, and a failed UDP bind below closes the TCP server
    // again, so a false return never leaves the TCP port listening.
    if (!tcp_->listen(config_.address, config_.tcpPort)) {
        log_(QStringLiteral("TCP   cannot listen on %1: %2")
                 .arg(peer(config_.address, config_.tcpPort), tcp_->errorString()));
        return false;
    }
    // Shared, so that further simulators on other loopback addresses can use the same
    // port. A tool on this host then finds the port taken and asks from a free one.
    if (!udp_->bind(config_.address, config_.udpPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        log_(QStringLiteral("UDP   cannot bind %1: %2")
                 .arg(peer(config_.address, config_.udpPort), udp_->errorString()));
        tcp_->close();
        return false;
    }
    listenForBroadcasts();
    // Kept so the same port can be reopened and reported while restartChannelIfAsked has the TCP
    // server closed.
    listenPort_ = tcp_->serverPort();
    // The record is rebuilt with the port actually bound, so a configured TCP port of 0 is
    // reported to setup queries as the port the system chose.
    record_ = makeSetupRecord(config_.address, tcp_->serverPort(), config_.serverBaud);
    line_.setServerBaud(activeBaud_);
    log_(QStringLiteral("SERVER listening on TCP %1 and UDP %2, serial line at %3 bit/s")
             .arg(peer(config_.address, tcpPort()))
             .arg(udpPort())
             .arg(activeBaud_));
    return true;
}

void DeviceServer::listenForBroadcasts()
{
    // Shared: every simulated device server on this port gets its own copy of a broadcast.
    if (!udpBroadcast_->bind(kLoopbackBroadcast, udpPort(), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        log_(QStringLiteral("UDP   cannot hear broadcasts on %1: %2")
                 .arg(peer(kLoopbackBroadcast, udpPort()), udpBroadcast_->errorString()));
}

quint16 DeviceServer::tcpPort() const
{
    // While the server is closed its serverPort() reads 0, so the port saved by listen() is
    // returned instead.
    return tcp_->isListening() ? tcp_->serverPort() : listenPort_;
}
quint16 DeviceServer::udpPort() const
{
    return udp_->localPort();
}
int DeviceServer::configuredBaud() const
{
    // Decoded from the current setup record, so after a UDP write this can differ from
    // activeBaud() until the next client is admitted.
    return setupRecordSpeed(record_);
}

void DeviceServer::onNewConnection()
{
    while (QTcpSocket *socket = tcp_->nextPendingConnection()) {
        if (client_) {
            // The previous client may be gone already with its FIN not yet read: look again shortly.
            QPointer<QTcpSocket> waiting = socket;
            QTimer::singleShot(kSecondClientGraceMs, this, [this, waiting] {
                if (waiting)
                    admit(waiting);
            });
            continue;
        }
        admit(socket);
    }
}

void DeviceServer::admit(QTcpSocket *socket)
{
    const QString from = peer(socket->peerAddress(), socket->peerPort());
    // A newcomer is refused only while the current client is still connected; the refused socket
    // is aborted and deleted here.
    if (client_ && client_->state() == QAbstractSocket::ConnectedState) {
        // One client at a time, as the real device server.
        ++counters_.tcpRefused;
        socket->abort();
        socket->deleteLater();
        log_(QStringLiteral("TCP   %1 refused: another client is connected").arg(from));
        return;
    }
    // The old socket's signals are cut so it no longer calls onClientData or onClientGone, and the
    // line is asked to drop bytes still pending to the host before the new client takes over.
    if (client_) {  // closed by its peer, the disconnect not yet handled
        client_->disconnect(this);
        client_->deleteLater();
        line_.dropPendingToHost();
    }
    client_ = socket;
    ++counters_.tcpConnects;
    // For example, a UDP write naming a new speed while a client is connected leaves that client
    // at the old activeBaud_; the new speed starts here.
    activeBaud_ = configuredBaud();  // the speed written over UDP applies from this link on
    line_.setServerBaud(activeBaud_);
    connect(socket, &QTcpSocket::readyRead, this, &DeviceServer::onClientData);
    connect(socket, &QTcpSocket::disconnected, this, &DeviceServer::onClientGone);
    log_(QStringLiteral("TCP   %1 connected, serial line at %2 bit/s").arg(from).arg(activeBaud_));
    // Bytes that arrived before readyRead was connected would raise no further signal, so they are
    // read now.
    if (socket->bytesAvailable() > 0)
        onClientData();
}

void DeviceServer::onClientData()
{
    if (!client_)
        return;
    const QByteArray bytes = client_->readAll();
    if (bytes.isEmpty())
        return;
    // Every client byte is also reported to the owner before the line sees it.
    received_(bytes);
    line_.fromHost(bytes);
}

void DeviceServer::onClientGone()
{
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != client_)
        return;
    log_(QStringLiteral("TCP   client disconnected"));
    client_ = nullptr;
    line_.dropPendingToHost();
    socket->deleteLater();
}

void DeviceServer::writeToClient(const QByteArray &bytes)
{
    if (client_ && client_->state() == QAbstractSocket::ConnectedState) {
        client_->write(bytes);
        client_->flush();  // on the wire now, not at the next pass of the event loop
    }
}

void DeviceServer::closeClient()
{
    if (!client_)
        return;
    log_(QStringLiteral("TCP   link closed by the device server"));
    QTcpSocket *socket = client_;
    // client_ is cleared before the socket closes, so a new connection is admitted at once and
    // writeToClient sends nothing more on this link.
    client_ = nullptr;
    line_.dropPendingToHost();
    socket->disconnect(this);
    // What was written still goes out first; the socket goes once the close is complete.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->flush();
    socket->disconnectFromHost();
}

void DeviceServer::onDatagrams(QUdpSocket *socket, bool broadcast)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray bytes = datagram.data();
        const QHostAddress from = datagram.senderAddress();
        const quint16 port = static_cast<quint16>(datagram.senderPort());
        const QString rx = hexText(bytes, 8);
        if (bytes == header(kDeviceInfoQuery)) {
            answerDeviceInfoQuery(from, port, rx, broadcast);
            continue;
        }
        if (broadcast) {
            // Only the harmless query is taken from a broadcast: a broadcast write would reconfigure everyone.
            log_(QStringLiteral("UDP   <- %1 from %2 (broadcast) | ignored").arg(rx, peer(from, port)));
            continue;
        }
        if (bytes == header(kQuery)) {
            ++counters_.udpQueries;
            if (faults_.get().udpJunkBeforeReply)
                sendJunk(from, port);
            answerUdp(header(kQueryReply) + record_, from, port, rx, QStringLiteral("setup query"));
            continue;
        }
        // A write must be the write header followed by exactly one setup record; any other length
        // falls through as malformed.
        if (bytes.size() == kHeaderSize + kSetupRecordSize && bytes.startsWith(header(kWrite))) {
            const QByteArray record = bytes.mid(kHeaderSize);
            const int baud = setupRecordSpeed(record);
            // A speed code that setupRecordSpeed cannot map gives 0. The write is then dropped,
            // and record_, the counter and the channel stay as they were.
            if (baud == 0) {
                log_(QStringLiteral("UDP   <- %1 from %2 | ignored: unknown speed code").arg(rx, peer(from, port)));
                continue;
            }
            record_ = record;
            ++counters_.udpWrites;
            // The channel restarts as the write is taken, before it is acknowledged, so
            // that a connect made after the acknowledgement always meets the restart.
            restartChannelIfAsked();
            answerUdp(header(kWriteAck), from, port, rx,
                      QStringLiteral("setup write: %1 bit/s from the next TCP link").arg(baud));
            if (config_.udpDeviceInfo)
                answerUdp(deviceInfoDatagram(), from, port, {}, QStringLiteral("device information"));
            continue;
        }
        log_(QStringLiteral("UDP   <- %1 from %2 | ignored: malformed").arg(rx, peer(from, port)));
    }
}

void DeviceServer::answerDeviceInfoQuery(const QHostAddress &to, quint16 port, const QString &rx, bool broadcast)
{
    ++counters_.udpInfoQueries;
    answerUdp(deviceInfoDatagram(), to, port, rx,
              broadcast ? QStringLiteral("device information query (broadcast)")
                        : QStringLiteral("device information query"));
}

void DeviceServer::answerUdp(const QByteArray &reply, const QHostAddress &to, quint16 port, const QString &rx,
                             const QString &what)
{
    // The fault settings are read once, so the log line and a possibly delayed send agree.
    const FaultSettings faults = faults_.get();
    // An empty rx marks a reply sent without a request of its own, which is logged in the "to"
    // form.
    const QString head = rx.isEmpty() ? QStringLiteral("UDP   to %1").arg(peer(to, port))
                                      : QStringLiteral("UDP   <- %1 from %2").arg(rx, peer(to, port));
    if (faults.udpSilent) {
        log_(QStringLiteral("%1 | -> (none, silent by fault) | %2").arg(head, what));
        return;
    }
    // The reply and the address are captured by value because the lambda may run from a timer
    // after this call has returned.
    auto send = [this, reply, to, port, from = faults.udpReplyFrom] {
        if (from.isNull()) {
            udp_->writeDatagram(reply, to, port);
            return;
        }
        // A reply from another local address: a tool that checks the sender must ignore it.
        QUdpSocket other;
        // A temporary socket on the fault address first tries the configuration port, then any
        // free port; it closes when the lambda ends.
        if (!other.bind(from, udpPort(), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            other.bind(from, 0);
        other.writeDatagram(reply, to, port);
    };
    QString line = QStringLiteral("%1 | -> %2 | %3").arg(head, hexText(reply, 8), what);
    if (!faults.udpReplyFrom.isNull())
        line += QStringLiteral(" (sent from %1, fault)").arg(faults.udpReplyFrom.toString());
    if (faults.udpReplyDelay.count() > 0) {
        line += QStringLiteral(" (%1 ms late, fault)").arg(faults.udpReplyDelay.count());
        QTimer::singleShot(faults.udpReplyDelay, this, send);
    } else {
        send();
    }
    log_(line);
}

void DeviceServer::restartChannelIfAsked()
{
    const FaultSettings faults = faults_.get();
    // Fires only on the accepted write whose number matches the fault, and only while listening.
    // For example, refuseConnectAfterWrite 2 acts on the second accepted write.
    if (faults.refuseConnectAfterWrite != counters_.udpWrites || !tcp_->isListening())
        return;
    // Nothing listens while the channel restarts: a connect now is refused.
    tcp_->close();
    log_(QStringLiteral("TCP   channel restarting: connects refused for %1 ms (fault)")
             .arg(faults.refuseConnectFor.count()));
    // Listens again on listenPort_ rather than the configured port, so a port the system chose
    // stays the same.
    QTimer::singleShot(faults.refuseConnectFor, this, [this] {
        if (tcp_->listen(config_.address, listenPort_))
            log_(QStringLiteral("TCP   channel restarted, listening on %1").arg(peer(config_.address, listenPort_)));
        else
            log_(QStringLiteral("TCP   cannot listen again on %1: %2")
                     .arg(peer(config_.address, listenPort_), tcp_->errorString()));
    });
}

void DeviceServer::sendJunk(const QHostAddress &to, quint16 port)
{
    // Another network configuration: whoever writes it back makes the device server unreachable.
    QByteArray forged = record_;
    forged[0] = 10;
    forged[3] = 99;
    // The three datagrams are a copy under the query header, a zero-command header with the copy
    // and 76 bytes of 0x5A, and a query reply one byte shorter than a full one.
    const QList<QByteArray> junk{header(kQuery) + forged, header('\0') + forged + QByteArray(76, '\x5A'),
                                 (header(kQueryReply) + forged).left(kHeaderSize + kSetupRecordSize - 1)};
    for (const QByteArray &datagram : junk)
        udp_->writeDatagram(datagram, to, port);
    log_(QStringLiteral("UDP   to %1 | -> %2 junk datagrams ahead of the reply (fault)")
             .arg(peer(to, port))
             .arg(junk.size()));
}

QByteArray DeviceServer::deviceInfoDatagram() const
{
    QByteArray bytes = header(kDeviceInfo);
    bytes.resize(kDeviceInfoSize, '\0');
    // For example, firmwareMinor 3 and firmwareMajor 1 give bytes 6 and 7 as 0x30 and 0x01.
    bytes[6] = static_cast<char>((config_.firmwareMinor & 0x0F) << 4);  // minor digit in the high nibble
    bytes[7] = static_cast<char>(config_.firmwareMajor);                // major digit as a number
    // The id is padded with spaces or cut to exactly two characters, so id[0] and id[1] always
    // exist.
    const QByteArray id = config_.deviceId.leftJustified(2, ' ', true);
    bytes[8] = id[0];
    bytes[9] = id[1];
    // Bytes 24-29 are replaced by deviceMac's result.
    bytes.replace(24, 6, deviceMac(config_));
    return bytes;
}

}  // namespace kx4sim
