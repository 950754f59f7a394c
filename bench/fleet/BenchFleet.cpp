// Many readers in one run against one: `kx4update-cli fleet --jobs 16` updating 16
// simulated R/Ws with real serial timing at 115200 bit/s, against `kx4update-cli
// update` of one such R/W, both in this run. The children wait on the serial line
// and the mandated pauses, not on the processor, so the fleet should take little
// longer than one update. Also prints the peak resident memory of one child. The
// last line is "ratio <fleet wall time / single wall time>".
#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFleetSize = 16;
constexpr int kTimeoutMs = 600000;
constexpr int kSampleMs = 50;

std::unique_ptr<kx4sim::SimulatedDevice> StartDevice(const QString& address, quint16 udpPort)
{
    kx4sim::DeviceConfig config;
    config.address = QHostAddress(address);
    config.tcpPort = 0;
    config.udpPort = udpPort;
    config.rwBaud = 115200;
    config.realTiming = true;
    auto device = std::make_unique<kx4sim::SimulatedDevice>(config);
    if (!device->start()) {
        std::fprintf(stderr, "bench-fleet: cannot start the simulated device on %s\n", qPrintable(address));
        return nullptr;
    }
    return device;
}

// The peak resident memory of a process since its exec (VmHWM), 0 once it is gone.
// getrusage() would count the image of this process that the child had before exec.
long PeakRssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

QList<qint64> ChildrenOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& child : file.readAll().simplified().split(' ')) {
            if (!child.isEmpty()) {
                children.append(child.toLongLong());
            }
        }
    }
    return children;
}

struct CliRun {
    int exitCode = -1;
    double wallMs = -1.0;
    long peakRssKiB = 0;       // of the process itself
    long childPeakRssKiB = 0;  // of the largest of its own children
};

// Runs kx4update-cli to its end, sampling its memory (and its children's) as it goes.
CliRun RunCli(const QStringList& arguments)
{
    CliRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer wall;
    wall.start();
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    if (!process.waitForStarted()) {
        return run;
    }
    const qint64 pid = process.processId();
    while (!process.waitForFinished(kSampleMs)) {
        if (wall.elapsed() > kTimeoutMs) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.peakRssKiB = std::max(run.peakRssKiB, PeakRssKiB(pid));
        for (const qint64 child : ChildrenOf(pid)) {
            run.childPeakRssKiB = std::max(run.childPeakRssKiB, PeakRssKiB(child));
        }
    }
    if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
        run.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    }
    return run;
}

double MiB(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The children keep the simulated R/Ws' settings in backup files; they go with the
    // benchmark's own files, not into the user's data folder.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());

    // One configuration port for all; each device server on a loopback address of its own.
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> fleet;
    fleet.push_back(StartDevice(QStringLiteral("127.0.2.1"), 0));
    if (!fleet.back()) {
        return 1;
    }
    const quint16 udpPort = fleet.back()->udpPort();
    for (int i = 2; i <= kFleetSize; ++i) {
        fleet.push_back(StartDevice(QStringLiteral("127.0.2.%1").arg(i), udpPort));
        if (!fleet.back()) {
            return 1;
        }
    }
    const auto single = StartDevice(QStringLiteral("127.0.2.100"), udpPort);
    if (!single) {
        return 1;
    }

    const CliRun one = RunCli({"update", "--host", single->config().address.toString(), "--port",
                               QString::number(single->tcpPort()), "--udp-port", QString::number(udpPort)});

    QTemporaryDir dir;
    QFile targets(dir.filePath("targets.txt"));
    if (!targets.open(QIODevice::WriteOnly)) {
        return 1;
    }
    for (const auto& device : fleet) {
        targets.write(
            QStringLiteral("%1:%2\n").arg(device->config().address.toString()).arg(device->tcpPort()).toUtf8());
    }
    targets.close();
    const QString report = dir.filePath("report.json");
    const CliRun many =
        RunCli({"fleet", "--targets", targets.fileName(), "--jobs", QString::number(kFleetSize), "--udp-port",
                QString::number(udpPort), "--log-dir", dir.filePath("logs"), "--report", report});

    QFile reportFile(report);
    int ok = 0;
    if (reportFile.open(QIODevice::ReadOnly)) {
        ok = QJsonDocument::fromJson(reportFile.readAll()).object().value("counts").toObject().value("OK").toInt();
    }
    int written = 0;
    for (const auto& device : fleet) {
        written += device->snapshot().romVersion == "N468-2.00" ? 1 : 0;
    }

    std::printf("single update        %10.1f ms  (exit %d)\n", one.wallMs, one.exitCode);
    std::printf("fleet of %d, %d jobs   %10.1f ms  (exit %d, %d OK, %d R/Ws at N468-2.00)\n", kFleetSize, kFleetSize,
                many.wallMs, many.exitCode, ok, written);
    std::printf("peak RSS of one child  %8.1f MiB  (single update)\n", MiB(one.peakRssKiB));
    std::printf("peak RSS, fleet child  %8.1f MiB  (largest of the %d)\n", MiB(many.childPeakRssKiB), kFleetSize);
    std::printf("peak RSS, fleet parent %8.1f MiB\n", MiB(many.peakRssKiB));
    if (one.exitCode != 0 || many.exitCode != 0 || one.wallMs <= 0.0 || many.wallMs <= 0.0) {
        std::printf("ratio n/a\n");
        return 1;
    }
    std::printf("ratio %.3f\n", many.wallMs / one.wallMs);
    return 0;
}
