/*
 * Builds a loopback test site of simulated device servers, plus a UDP responder that answers
 * information requests with malformed replies before valid ones. The eight identities are kept in
 * a fixed start order, and SortedSite copies them once, sorted by numeric IPv4 address. Site's
 * constructor picks the shared TCP port and takes the shared UDP port from a silent device on
 * 127.0.0.39. StartEight then starts the eight on those ports, and when watchConnections is set
 * beforehand it records each address's first-connect and last-disconnect times under a mutex for
 * MostProbedAtOnce. JunkResponder answers from its own thread until its destructor stops and joins
 * it.
 */
#include "DiscoverSite.h"

#include "CliProcess.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace kx4::test {
namespace {

// Started in this order; SortedSite() has them by address.
const std::vector<Identity>& StartOrder()
{
    // Function-local static, built on first use and shared by every later call.
    static const std::vector<Identity> site{
        {"127.0.0.45", "X5", "6.5", "00-20-4A-00-00-45", 9600, 115200, "N468-1.00"},
        {"127.0.0.40", "X5", "6.1", "00-20-4A-00-00-40", 19200, 9600, "N468-1.00"},
        {"127.0.0.47", "A1", "1.0", "02-11-22-33-44-47", 38400, 38400, "N468-1.10"},
        {"127.0.0.41", "X6", "6.8", "00-20-4A-9F-00-41", 115200, 19200, "N468-2.00"},
        {"127.0.0.43", "B7", "9.9", "00-20-4A-00-00-43", 19200, 19200, "N468-1.00"},
        {"127.0.0.42", "X5", "0.0", "FE-DC-BA-98-76-42", 9600, 9600, "N468-0.90"},
        {"127.0.0.46", "X5", "6.5", "00-20-4A-00-00-46", 38400, 115200, "N468-1.00"},
        {"127.0.0.44", "Z9", "7.3", "00-20-4A-00-00-44", 115200, 57600, "N468-1.05"},
    };
    return site;
}

}  // namespace

const std::vector<Identity>& SortedSite()
{
    // The sorted copy is computed once, on the first call, and reused afterwards.
    static const std::vector<Identity> sorted = [] {
        std::vector<Identity> site = StartOrder();
        std::sort(site.begin(), site.end(), [](const Identity& a, const Identity& b) {
            return QHostAddress(a.address).toIPv4Address() < QHostAddress(b.address).toIPv4Address();
        });
        return site;
    }();
    return sorted;
}

Site::Site()
{
    // One TCP port for every device server, as a site's are: `discover --port` names one.
    QTcpServer probe;
    // Port 0 lets the system choose a free port; it is closed straight away so the simulators can
    // use it.
    EXPECT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.40")), 0));
    tcpPort = probe.serverPort();
    probe.close();
    // A configuration port nobody else uses, held by a device server that never answers
    // on it: only this test's simulators answer there.
    devices.push_back(StartDevice(QStringLiteral("127.0.0.39"), 9600, 0));
    // Silenced so the port holder itself never answers discovery.
    devices.back()->faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = true; });
    udpPort = devices.back()->udpPort();
}

void Site::StartEight()
{
    for (const Identity& identity : StartOrder()) {
        kx4sim::DeviceConfig c;
        c.address = QHostAddress(identity.address);
        c.udpPort = udpPort;
        c.rwBaud = identity.rwBaud;
        c.tcpPort = tcpPort;
        c.serverBaud = identity.serverBaud;
        c.romVersion = identity.romVersion;
        c.deviceId = identity.id.toLatin1();
        // Assumes a single-digit "M.m" form: for "6.5", at(0) gives major 6 and at(2) gives minor
        // 5.
        c.firmwareMajor = identity.firmware.at(0).digitValue();
        c.firmwareMinor = identity.firmware.at(2).digitValue();
        // "00-20-4A-00-00-40" loses its dashes to become "00204A000040", which decodes to six
        // bytes.
        c.mac = QByteArray::fromHex(identity.mac.toLatin1().replace('-', ""));
        devices.push_back(std::make_unique<kx4sim::SimulatedDevice>(c));
        if (watchConnections) {
            // The address is captured by value so each sink keeps its own device's key after the
            // loop moves on.
            devices.back()->setLogSink([this, address = identity.address](const QString& line) {
                const bool connected =
                    line.startsWith(QStringLiteral("TCP   ")) && line.contains(QStringLiteral(" connected, "));
                const bool disconnected = line.startsWith(QStringLiteral("TCP   client disconnected"));
                if (!connected && !disconnected) {
                    return;
                }
                const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
                const std::lock_guard lock(spansMutex_);
                Span& span = spans_[address];
                // Only the first connect is kept, while every disconnect overwrites, so the span
                // runs from the first connect to the last disconnect.
                if (connected && span.firstConnectNs < 0) {
                    span.firstConnectNs = now;
                }
                if (disconnected) {
                    span.lastDisconnectNs = now;
                }
            });
        }
        EXPECT_TRUE(devices.back()->start()) << identity.address.toStdString();
    }
}

int Site::MostProbedAtOnce() const
{
    const std::lock_guard lock(spansMutex_);
    std::vector<std::pair<qint64, int>> edges;  // +1 at a first connect, -1 after a last disconnect
    for (const auto& [address, span] : spans_) {
        // An address that connected but never disconnected still holds -1 here and fails this
        // check.
        EXPECT_GE(span.firstConnectNs, 0) << address.toStdString();
        EXPECT_GE(span.lastDisconnectNs, span.firstConnectNs) << address.toStdString();
        edges.emplace_back(span.firstConnectNs, 1);
        edges.emplace_back(span.lastDisconnectNs, -1);
    }
    // Pairs sort by time and then by change, so -1 comes before +1 at a shared instant. For spans
    // [1,3] and [3,5], the edges run (1,+1), (3,-1), (3,+1), (5,-1), giving a peak of 1, not 2.
    std::sort(edges.begin(), edges.end());  // at the same instant an end before a start
    int now = 0;
    int most = 0;
    for (const auto& [time, change] : edges) {
        now += change;
        most = std::max(most, now);
    }
    return most;
}

void Site::StartSilent(const QString& address)
{
    // Uses the site's shared UDP port, so discover meets it among the others and gets no answer.
    devices.push_back(StartDevice(address, 9600, udpPort));
    devices.back()->faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = true; });
}

QStringList Site::ExpectedLines()
{
    QStringList lines;
    for (const Identity& identity : SortedSite()) {
        lines << QStringLiteral("%1  %2  %3  %4")
                     .arg(identity.address.leftJustified(15), identity.id, identity.firmware, identity.mac);
    }
    return lines;
}

kx4sim::SimulatedDevice& Site::Device(const QString& address) const
{
    for (const auto& device : devices) {
        // Linear search over every started simulator, the silent ones included; it throws when
        // none matches.
        if (device->config().address == QHostAddress(address)) {
            return *device;
        }
    }
    throw std::runtime_error("no simulator on " + address.toStdString());
}

void Site::ExpectNothingAskedButTheInformation(int times) const
{
    for (const Identity& identity : SortedSite()) {
        SCOPED_TRACE(identity.address.toStdString());
        const kx4sim::Counters counters = Device(identity.address).counters();
        EXPECT_EQ(counters.udpInfoQueries, times);
        EXPECT_EQ(counters.udpQueries, 0) << "no setup record asked for";
        EXPECT_EQ(counters.udpWrites, 0) << "nothing written";
        EXPECT_EQ(counters.tcpConnects, 0);
    }
}

void Site::ExpectNoReaderWritten() const
{
    // Covers every device started, including the silent holder and StartSilent's, not only the
    // eight.
    for (const auto& device : devices) {
        SCOPED_TRACE(device->config().address.toString().toStdString());
        const kx4sim::Counters counters = device->counters();
        EXPECT_EQ(counters.bootEntries, 0);
        EXPECT_EQ(counters.eraseCommands, 0);
        EXPECT_EQ(counters.programmedUnits, 0);
        EXPECT_EQ(counters.eepromInits, 0);
        EXPECT_EQ(counters.eepromWrites, 0);
    }
}

JunkResponder::JunkResponder(const QString& address, quint16 port, int repeats) : repeats_(repeats)
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // A 50 ms receive timeout makes recvfrom return regularly so the loop can see stop_; without
    // it the destructor's join could block forever.
    timeval pass{0, 50000};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &pass, sizeof pass);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
    EXPECT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    thread_ = std::thread([this] {
        while (!stop_) {
            std::array<unsigned char, 64> request{};
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n =
                ::recvfrom(socket_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Ignores timeouts (n is -1) and anything that is not a 4-byte request ending in F6.
            if (n != 4 || request[3] != 0xF6) {
                continue;
            }
            std::array<unsigned char, 30> info{};
            info[3] = 0xF7;
            info[6] = 0x30;  // minor 3
            info[7] = 2;     // major 2
            info[8] = 'J';
            info[9] = '1';
            const std::array<unsigned char, 6> mac{0x02, 0, 0, 0, 0, 0x49};
            // The MAC occupies bytes 24 to 29 of the reply.
            std::copy(mac.begin(), mac.end(), info.begin() + 24);
            std::array<unsigned char, 30> wrongCommand = info;
            wrongCommand[3] = 0xF9;
            const auto send = [&](const unsigned char* bytes, std::size_t length) {
                ::sendto(socket_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
            };
            // Deliberately one byte short of the 30-byte reply.
            send(info.data(), 29);
            send(wrongCommand.data(), wrongCommand.size());
            const std::array<unsigned char, 3> junk{0xF7, 0xF7, 0xF7};
            send(junk.data(), junk.size());
            for (int i = 0; i < repeats_; ++i) {
                send(info.data(), info.size());
            }
            // Set only after the whole burst has been sent.
            answered_ = true;
        }
    });
}

JunkResponder::~JunkResponder()
{
    // The thread sees stop_ within one receive timeout; the socket is closed only after the join,
    // so the thread never uses a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(socket_);
}

}  // namespace kx4::test
