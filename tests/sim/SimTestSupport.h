#pragma once
// Host-side helpers for driving the simulated device with raw sockets: hex literals, a blocking TCP
// client, UDP speed switching and the boot-mode opening. Deliberately independent of src/.

#include <kx4sim/SimulatedDevice.h>

#include <QByteArray>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable gtest output for Qt strings and byte arrays.
inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << b.toHex(' ').toUpper().toStdString();
}

namespace kx4simtest {

using kx4sim::DeviceConfig;
using kx4sim::Mcu;
using kx4sim::SimulatedDevice;

// "02 00 4F" -> bytes.
QByteArray hex(const char *text);
QString dump(const QByteArray &bytes);

// R/W frame as the tool sends it: STX 00 cmd n data ETX sum CR.
QByteArray rwFrame(quint8 command, const QByteArray &data);
// Boot packet: command size data SUM.
QByteArray bootPacket(quint8 command, const QByteArray &data);
quint8 bootSum(const QByteArray &bytes);

// Every test gets its own ports (picked by the system) on 127.0.0.2.
DeviceConfig testConfig(Mcu mcu = Mcu::RX231);

class RawClient {
public:
    bool connectTo(const SimulatedDevice &device);
    void close();
    bool isConnected() const;
    void send(const QByteArray &bytes);
    // Exactly n bytes, or what came within the time-out.
    QByteArray read(int n, int timeoutMs = 3000);
    // Everything that arrives within the window (for "nothing comes back").
    QByteArray readFor(int windowMs);
    QByteArray exchange(const QByteArray &request, int replyBytes, int timeoutMs = 3000);
    bool waitDisconnected(int timeoutMs = 3000);

private:
    std::unique_ptr<QTcpSocket> socket_;
};

// UDP: one datagram and the replies within the window, from the simulator's own address.
struct UdpReply {
    QByteArray data;
    QHostAddress from;
};
QList<UdpReply> udpExchange(const SimulatedDevice &device, const QByteArray &datagram, int windowMs = 1000,
                            int expected = 1);
// Query, change the speed code, write; true when acknowledged with FB.
bool setServerSpeed(const SimulatedDevice &device, int baud);
int speedCode(int baud);

// The tool's side of the update, step by step, with assertions on each reply.
class HostSession {
public:
    explicit HostSession(SimulatedDevice &device) : device_(device) {}
    RawClient &client() { return client_; }
    // Switch the device server and reconnect.
    void reconnectAt(int baud);
    void enterProgramMode();            // entry frame, accepted reply, line to 19200
    void matchBitRate();                // 00 -> 00, 55 -> E6
    void openBootMode(Mcu mcu);         // entry .. confirmation at 115200, state 0x1F
    void toProgramEraseState(Mcu mcu);  // openBootMode + 0x40 without ID code
    QByteArray bootCommand(const QByteArray &packet, int replyBytes);

private:
    SimulatedDevice &device_;
    RawClient client_;
};

}  // namespace kx4simtest

namespace kx4sim {
// Readable parameter values in test listings.
inline void PrintTo(Mcu mcu, std::ostream *os)
{
    *os << mcuName(mcu).toStdString();
}
}  // namespace kx4sim
