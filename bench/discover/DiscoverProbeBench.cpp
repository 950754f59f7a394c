// `discover --probe` over one simulated device server and over sixteen with --jobs 16,
// real serial timing. Each R/W answers only at the last speed the detection tries
// (115200 bit/s) behind a device server found at 9600 bit/s: the longest probe, which
// also has to set the device server back. Prints the wall time of each run; the last
// line is "ratio <sixteen / one>" (at most 2 when the probes really run side by side).
#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSite = 16;

struct Run {
    int servers = 0;
    int jobs = 0;
    double wallMs = 0;
    int found = 0;
    bool speedsKept = true;
};

quint16 FreeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.201")), 0);
    return probe.serverPort();
}

Run Probe(const std::vector<std::unique_ptr<kx4sim::SimulatedDevice>>& devices, int servers, int jobs, quint16 udpPort,
          quint16 tcpPort)
{
    const QString range = QStringLiteral("127.0.0.201-%1").arg(200 + servers);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(KX4_CLI_PATH), {"discover", "--range", range, "--timeout", "300", "--probe", "--jobs",
                                                 QString::number(jobs), "--port", QString::number(tcpPort),
                                                 "--udp-port", QString::number(udpPort), "--udp-local-port", "0"});
    process.waitForFinished(900000);
    Run run{servers, jobs, static_cast<double>(clock.nsecsElapsed()) / 1e6};
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        run.found += line.endsWith(QStringLiteral(" found")) ? 1 : 0;
    }
    for (int i = 0; i < servers; ++i) {
        run.speedsKept =
            run.speedsKept && devices[static_cast<std::size_t>(i)]->snapshot().configuredServerBaud == 9600;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const quint16 tcpPort = FreeTcpPort();
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;
    quint16 udpPort = 0;
    for (int i = 0; i < kSite; ++i) {
        kx4sim::DeviceConfig config;
        config.address = QHostAddress(QStringLiteral("127.0.0.%1").arg(201 + i));
        config.tcpPort = tcpPort;
        config.udpPort = udpPort;
        config.rwBaud = 115200;
        config.serverBaud = 9600;
        config.realTiming = true;
        config.mac =
            QByteArray::fromHex(QByteArray("00204A0000") + QByteArray::number(i + 1, 16).rightJustified(2, '0'));
        devices.push_back(std::make_unique<kx4sim::SimulatedDevice>(config));
        if (!devices.back()->start()) {
            std::fprintf(stderr, "bench-discover-probe: cannot start the device server on %s\n",
                         qPrintable(config.address.toString()));
            return 1;
        }
        udpPort = devices.back()->udpPort();
    }

    std::printf("%-8s %5s %10s %6s %11s\n", "servers", "jobs", "wall ms", "found", "speeds kept");
    const Run one = Probe(devices, 1, 1, udpPort, tcpPort);
    const Run all = Probe(devices, kSite, kSite, udpPort, tcpPort);
    for (const Run& run : {one, all}) {
        std::printf("%-8d %5d %10.0f %6d %11s\n", run.servers, run.jobs, run.wallMs, run.found,
                    run.speedsKept ? "yes" : "NO");
    }
    std::printf("ratio %.3f\n", all.wallMs / one.wallMs);
    return one.found == 1 && all.found == kSite && one.speedsKept && all.speedsKept ? 0 : 1;
}
