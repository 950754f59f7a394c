#pragma once
// A site of eight simulated device servers on 127.0.0.40-47, on a configuration port
// and a TCP port of their own, with identities, speeds and ROM versions that differ;
// and a responder that floods the configuration port with junk and repeated answers.
#include <kx4sim/SimulatedDevice.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kx4::test {

struct Identity {
    QString address;
    QString id;
    QString firmware;  // "6.5"
    QString mac;       // "00-20-4A-00-00-40"
    int rwBaud;
    int serverBaud;  // the device server's speed at power-on
    QByteArray romVersion;
};

// The eight, sorted by address (they are started in another order).
const std::vector<Identity>& SortedSite();

class Site {
public:
    Site();
    void StartEight();
    // A device server on `address` that never answers on its configuration port.
    void StartSilent(const QString& address);
    // discover's lines for the eight, sorted by address.
    static QStringList ExpectedLines();
    // Every one of the eight was asked `times` for its device information and for
    // nothing else: no setup record, no setup write, no TCP connection.
    void ExpectNothingAskedButTheInformation(int times = 1) const;
    // Nothing was erased, programmed or written to any R/W's EEPROM.
    void ExpectNoReaderWritten() const;
    kx4sim::SimulatedDevice& Device(const QString& address) const;
    // With `watchConnections` before StartEight: the most device servers that had a
    // probe's TCP connections open at once, each counted from its first connect to its
    // last disconnect.
    int MostProbedAtOnce() const;

    bool watchConnections = false;

    quint16 udpPort = 0;
    quint16 tcpPort = 0;
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;

private:
    struct Span {
        qint64 firstConnectNs = -1;
        qint64 lastDisconnectNs = -1;
    };
    mutable std::mutex spansMutex_;
    std::map<QString, Span> spans_;
};

// Answers every 00 00 00 F6 that reaches `address`:`port` with a 29-byte F7, a 30-byte
// datagram with command F9, 3 bytes of junk, then `repeats` valid F7 datagrams (ID
// "J1", firmware 2.3, MAC 02-00-00-00-00-49).
class JunkResponder {
public:
    JunkResponder(const QString& address, quint16 port, int repeats);
    ~JunkResponder();
    bool Answered() const { return answered_; }

private:
    int socket_ = -1;
    int repeats_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

}  // namespace kx4::test
