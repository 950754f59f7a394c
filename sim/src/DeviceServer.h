#pragma once
// The network device server (Lantronix XPort kind): TCP pass-through to the serial line for one
// client at a time, and the UDP configuration port with its 120-byte setup record. A new serial
// speed written over UDP takes effect when the TCP link is next opened. The device-information
// query is also heard on the loopback broadcast address 127.255.255.255 (a socket bound to a
// unicast address never sees a broadcast); every answer leaves from the unicast configuration port.

#include <kx4sim/DeviceConfig.h>
#include <kx4sim/Faults.h>
#include <kx4sim/Snapshot.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace kx4sim {

class SerialLine;

class DeviceServer : public QObject {
public:
    DeviceServer(const DeviceConfig &config, Faults &faults, Counters &counters, SerialLine &line,
                 std::function<void(const QString &)> log, std::function<void(const QByteArray &)> received,
                 QObject *parent = nullptr);
    ~DeviceServer() override;

    bool listen();
    quint16 tcpPort() const;
    quint16 udpPort() const;
    int configuredBaud() const;
    QByteArray setupRecord() const { return record_; }
    int activeBaud() const { return activeBaud_; }
    bool clientConnected() const { return !client_.isNull(); }

    void writeToClient(const QByteArray &bytes);
    void closeClient();

private:
    void onNewConnection();
    void admit(QTcpSocket *socket);
    void onClientData();
    void onClientGone();
    void onDatagrams(QUdpSocket *socket, bool broadcast);
    void answerDeviceInfoQuery(const QHostAddress &to, quint16 port, const QString &rx, bool broadcast);
    void listenForBroadcasts();
    void answerUdp(const QByteArray &reply, const QHostAddress &to, quint16 port, const QString &rx,
                   const QString &what);
    void sendJunk(const QHostAddress &to, quint16 port);
    // Stops listening for a while after the configured setup write (fault).
    void restartChannelIfAsked();
    QByteArray deviceInfoDatagram() const;

    const DeviceConfig &config_;
    Faults &faults_;
    Counters &counters_;
    SerialLine &line_;
    std::function<void(const QString &)> log_;
    std::function<void(const QByteArray &)> received_;
    QTcpServer *tcp_;
    QUdpSocket *udp_;
    QUdpSocket *udpBroadcast_;
    QPointer<QTcpSocket> client_;
    QByteArray record_;
    int activeBaud_;
    quint16 listenPort_ = 0;  // the TCP port, kept while the channel restarts
};

}  // namespace kx4sim
