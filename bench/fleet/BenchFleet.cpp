// Many readers in one run against one: `kx4update-cli fleet` updating N simulated R/Ws
// with real serial timing at 115200 bit/s, against `kx4update-cli update` of one such
// R/W, both in this run. The children wait on the serial line and the mandated pauses,
// not on the processor, so the fleet should take little longer than one update.
//
//   bench-fleet [--readers N] [--jobs J]   one fleet of N (default 16), J at once (default N)
//   bench-fleet --table                    fleets of 1, 16, 64 and 128, each all at once, in a table
//   bench-fleet --interrupt [--readers N] [--seed S | --at MS]
//                                          a fleet of N (default 128) all at once, Ctrl-C to its
//                                          process group at a random moment (or MS after its start),
//                                          then checks that every child stopped cleanly
//
// Every fleet's R/Ws are verified afterwards: ROM version, flash CRC equal to the image's,
// EEPROM settings kept. Besides the wall time each run prints the peak resident memory
// of the parent and of its largest child, the CPU seconds of both, and how late the
// simulated serial lines delivered against their schedule (the simulators all run in
// this process, a thread each: a late line would slow the yardstick, not the tool).
// With --tool-nice N the tool and its children run at that niceness, so that on a
// machine the devices and the tool share, the devices keep their schedule first.
// The last line is "ratio <fleet wall time / single wall time>" for the largest fleet,
// or "interrupt PASS|FAIL".
#include "BenchTiming.h"
#include "Crc16X25.h"
#include "EmbeddedResources.h"

#include <kx4sim/SimulatedDevice.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultReaders = 16;
constexpr int kInterruptReaders = 128;
constexpr int kTimeoutMs = 900000;
constexpr int kSampleMs = 100;
int g_toolNice = 0;                 // --tool-nice: the tool's niceness against the simulated devices
constexpr int kCrcBytes = 0x3C000;  // the boot program's CRC covers the window up to its top 16 KiB
const QByteArray kNewVersion = "N468-2.00";

using Devices = std::vector<std::unique_ptr<kx4sim::SimulatedDevice>>;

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

// N devices for one fleet, on loopback addresses of their own (127.SUBNET.x.y), all on
// the site's one configuration port. Empty when one cannot start.
Devices StartFleet(int subnet, int readers, quint16 udpPort)
{
    Devices fleet;
    for (int i = 0; i < readers; ++i) {
        fleet.push_back(StartDevice(QStringLiteral("127.%1.%2.%3").arg(subnet).arg(i / 250).arg(i % 250 + 1), udpPort));
        if (!fleet.back()) {
            return {};
        }
    }
    return fleet;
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

// User plus system CPU seconds of a live process itself (its reaped children not counted).
double CpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    // "PID (NAME) STATE PPID ...": utime and stime are fields 14 and 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1.0;
    }
    return static_cast<double>(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double RusageCpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ReapedChildrenCpuSeconds()
{
    return RusageCpuSeconds(RUSAGE_CHILDREN);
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
    double cpuSeconds = 0.0;   // of the process itself (sampled: its last moments are missed)
    double childrenCpuSeconds = 0.0;
    int childrenLeft = 0;        // its children still running once it had ended
    double simCpuSeconds = 0.0;  // of this process meanwhile: the simulated devices' threads
    // When its children were seen (sampled): the first, the most at once, the last; -1: none.
    double firstChildMs = -1.0;
    double mostChildrenMs = -1.0;
    double lastChildMs = -1.0;
    int mostChildren = 0;
};

// Runs kx4update-cli to its end, sampling its memory (and its children's) as it goes,
// in a process group of its own as a shell starts a job. `interruptAtMs` >= 0: SIGINT to
// that group at that moment, as a terminal sends Ctrl-C.
CliRun RunCli(const QStringList& arguments, qint64 interruptAtMs = -1)
{
    CliRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        if (g_toolNice > 0) {
            ::setpriority(PRIO_PROCESS, 0, g_toolNice);
        }
    });
    const double cpuBefore = ReapedChildrenCpuSeconds();
    const double ownCpuBefore = RusageCpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    if (!process.waitForStarted()) {
        return run;
    }
    const qint64 pid = process.processId();
    QSet<qint64> seen;
    for (;;) {
        const qint64 wait =
            interruptAtMs >= 0 ? std::clamp<qint64>(interruptAtMs - wall.elapsed(), 1, kSampleMs) : kSampleMs;
        if (process.waitForFinished(static_cast<int>(wait))) {
            break;
        }
        if (wall.elapsed() > kTimeoutMs) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        if (interruptAtMs >= 0 && wall.elapsed() >= interruptAtMs) {
            ::kill(-static_cast<pid_t>(pid), SIGINT);
            interruptAtMs = -1;
        }
        run.peakRssKiB = std::max(run.peakRssKiB, PeakRssKiB(pid));
        run.cpuSeconds = std::max(run.cpuSeconds, CpuSeconds(pid));
        const QList<qint64> children = ChildrenOf(pid);
        const double nowMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        if (!children.isEmpty()) {
            run.firstChildMs = run.firstChildMs < 0 ? nowMs : run.firstChildMs;
            run.lastChildMs = nowMs;
        }
        if (children.size() > run.mostChildren) {
            run.mostChildren = static_cast<int>(children.size());
            run.mostChildrenMs = nowMs;
        }
        for (const qint64 child : children) {
            seen.insert(child);
            run.childPeakRssKiB = std::max(run.childPeakRssKiB, PeakRssKiB(child));
        }
    }
    for (const qint64 child : seen) {
        run.childrenLeft += QFileInfo::exists(QStringLiteral("/proc/%1").arg(child)) ? 1 : 0;
    }
    // The parent reaped its children before it ended, so this process's reaped CPU time
    // holds the parent's and theirs.
    run.childrenCpuSeconds = std::max(0.0, ReapedChildrenCpuSeconds() - cpuBefore - run.cpuSeconds);
    run.simCpuSeconds = RusageCpuSeconds(RUSAGE_SELF) - ownCpuBefore;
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

// The simulated lines' pacing over a set of devices that started fresh: their counters summed.
kx4bench::PacingError Pacing(const Devices& devices)
{
    kx4sim::Counters sum;
    for (const auto& device : devices) {
        const kx4sim::Counters c = device->counters();
        sum.pacedDeliveries += c.pacedDeliveries;
        sum.pacingLateNs += c.pacingLateNs;
        sum.pacingLateMaxNs = std::max(sum.pacingLateMaxNs, c.pacingLateMaxNs);
        for (std::size_t i = 0; i < sum.pacingLateHistogram.size(); ++i) {
            sum.pacingLateHistogram[i] += c.pacingLateHistogram[i];
        }
    }
    return kx4bench::PacingError::Between(kx4sim::Counters{}, sum);
}

// The CRC the boot program reports over a flash holding the built-in image.
quint16 ImageCrc()
{
    const QByteArray image = kx4::EmbeddedFirmwareImage().left(kCrcBytes);
    return kx4::Crc16X25::Compute(
        {reinterpret_cast<const std::uint8_t*>(image.constData()), static_cast<std::size_t>(image.size())});
}

// A R/W updated as it should be: the new firmware, the image's CRC over its flash, its
// settings as they were. Empty, or what is wrong.
QString UpdatedProblem(const kx4sim::Snapshot& s, quint16 imageCrc)
{
    QStringList problems;
    if (s.romVersion != kNewVersion) {
        problems << QStringLiteral("runs %1").arg(QString::fromLatin1(s.romVersion));
    }
    if (s.flashCrc != imageCrc) {
        problems << QStringLiteral("flash CRC %1, the image's %2").arg(s.flashCrc, 4, 16).arg(imageCrc, 4, 16);
    }
    if (!s.eepromSettingsKept) {
        problems << QStringLiteral("EEPROM settings lost");
    }
    return problems.join(QStringLiteral(", "));
}

// Every R/W of a fleet updated: how many were, each other one named on stderr.
int Verified(const Devices& fleet, quint16 imageCrc)
{
    int verified = 0;
    for (const auto& device : fleet) {
        const QString problem = UpdatedProblem(device->snapshot(), imageCrc);
        if (problem.isEmpty()) {
            ++verified;
        } else {
            std::fprintf(stderr, "bench-fleet: %s: %s\n", qPrintable(device->config().address.toString()),
                         qPrintable(problem));
        }
    }
    return verified;
}

QString WriteTargets(const QTemporaryDir& dir, const Devices& fleet)
{
    QFile targets(dir.filePath(QStringLiteral("targets.txt")));
    if (!targets.open(QIODevice::WriteOnly)) {
        return {};
    }
    for (const auto& device : fleet) {
        targets.write(
            QStringLiteral("%1:%2\n").arg(device->config().address.toString()).arg(device->tcpPort()).toUtf8());
    }
    return targets.fileName();
}

QJsonObject ReadJson(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

struct FleetRow {
    int readers = 0;
    int jobs = 0;
    CliRun run;
    int ok = 0;  // as the report counts them
    int verified = 0;
    kx4bench::PacingError pacing;
    std::vector<double> durationsMs;  // each target's, as the report says
};

// One fleet of fresh R/Ws on 127.SUBNET.0.0/16, updated and verified.
FleetRow RunFleet(int subnet, int readers, int jobs, quint16 udpPort, quint16 imageCrc)
{
    FleetRow row;
    row.readers = readers;
    row.jobs = jobs;
    const Devices fleet = StartFleet(subnet, readers, udpPort);
    QTemporaryDir dir;
    const QString targets = WriteTargets(dir, fleet);
    if (fleet.empty() || targets.isEmpty()) {
        return row;
    }
    const QString report = dir.filePath(QStringLiteral("report.json"));
    row.run = RunCli({"fleet", "--targets", targets, "--jobs", QString::number(jobs), "--udp-port",
                      QString::number(udpPort), "--log-dir", dir.filePath("logs"), "--report", report});
    const QJsonObject written = ReadJson(report);
    row.ok = written.value("counts").toObject().value("OK").toInt();
    // What went wrong with a target, from its log, before the logs go with this run's folder.
    for (const auto& value : written.value("targets").toArray()) {
        const QJsonObject target = value.toObject();
        row.durationsMs.push_back(target.value("durationMs").toDouble());
        if (target.value("result").toString() == QStringLiteral("OK")) {
            continue;
        }
        std::fprintf(stderr, "bench-fleet: %s: %s at %s; its log ends:\n",
                     qPrintable(target.value("target").toString()), qPrintable(target.value("result").toString()),
                     qPrintable(target.value("failingStep").toString()));
        QFile log(target.value("log").toString());
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            for (const QByteArray& line : lines.mid(std::max<qsizetype>(0, lines.size() - 25))) {
                std::fprintf(stderr, "  %s\n", line.constData());
            }
        }
    }
    row.pacing = Pacing(fleet);
    row.verified = Verified(fleet, imageCrc);
    return row;
}

struct Options {
    int readers = 0;  // 0: the mode's default
    int jobs = 0;     // 0: as many as readers
    bool table = false;
    bool interrupt = false;
    quint32 seed = 0;
    bool seedGiven = false;
    int atMs = 0;  // the Ctrl-C's moment; 0: a random one
};

bool ParseOptions(const QStringList& args, Options& options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const auto number = [&](int& into) {
            bool ok = false;
            into = i + 1 < args.size() ? args.at(++i).toInt(&ok) : 0;
            return ok && into > 0;
        };
        if (arg == QStringLiteral("--readers")) {
            if (!number(options.readers) || options.readers > 1000) {
                return false;
            }
        } else if (arg == QStringLiteral("--jobs")) {
            if (!number(options.jobs)) {
                return false;
            }
        } else if (arg == QStringLiteral("--seed")) {
            int seed = 0;
            if (!number(seed)) {
                return false;
            }
            options.seed = static_cast<quint32>(seed);
            options.seedGiven = true;
        } else if (arg == QStringLiteral("--at")) {
            if (!number(options.atMs)) {
                return false;
            }
        } else if (arg == QStringLiteral("--tool-nice")) {
            if (!number(g_toolNice) || g_toolNice > 19) {
                return false;
            }
        } else if (arg == QStringLiteral("--table")) {
            options.table = true;
        } else if (arg == QStringLiteral("--interrupt")) {
            options.interrupt = true;
        } else {
            return false;
        }
    }
    return !(options.table && options.interrupt) && !(options.table && (options.readers || options.jobs));
}

void PrintRowHeader()
{
    std::printf("%7s %5s %10s %7s %11s %10s %9s %9s %7s %5s %9s %12s\n", "readers", "jobs", "wall ms", "ratio",
                "parent MiB", "child MiB", "parent s", "child s", "sim s", "OK", "verified", "late mean ms");
}

void PrintRow(const FleetRow& row, double singleMs)
{
    const double ratio = row.run.wallMs > 0 && singleMs > 0 ? row.run.wallMs / singleMs : 0.0;
    std::printf("%7d %5d %10.1f %7.3f %11.1f %10.1f %9.2f %9.2f %7.2f %5d %9d %12.3f\n", row.readers, row.jobs,
                row.run.wallMs, ratio, MiB(row.run.peakRssKiB), MiB(row.run.childPeakRssKiB), row.run.cpuSeconds,
                row.run.childrenCpuSeconds, row.run.simCpuSeconds, row.ok, row.verified, row.pacing.meanUs / 1e3);
}

bool RowOk(const FleetRow& row)
{
    return row.run.exitCode == 0 && row.run.wallMs > 0 && row.ok == row.readers && row.verified == row.readers;
}

// A target of an interrupted fleet that stopped as it should: ended by itself (OK before
// the stop, or stopped), its settings back or its backup kept, its R/W as the report says.
// Empty, or what is wrong.
QString StoppedProblem(const QJsonObject& target, const kx4sim::Snapshot& s, quint16 imageCrc)
{
    const QString result = target.value("result").toString();
    const QString settings = target.value("settings").toString();
    const int exitCode = target.value("exitCode").toInt(-1);
    if (result == QStringLiteral("not started")) {
        return s.counters.tcpConnects == 0 && s.romVersion != kNewVersion ? QString()
                                                                          : QStringLiteral("not started, yet touched");
    }
    if (exitCode != 0 && exitCode != 130) {
        return QStringLiteral("child ended with %1 (%2)").arg(exitCode).arg(target.value("failingStep").toString());
    }
    if (s.clientConnected) {
        return QStringLiteral("its child still holds the device server");
    }
    if (result == QStringLiteral("OK")) {
        const QString problem = UpdatedProblem(s, imageCrc);
        return settings == QStringLiteral("restored") && problem.isEmpty()
                   ? QString()
                   : QStringLiteral("OK with settings %1: %2").arg(settings, problem);
    }
    if (result != QStringLiteral("interrupted")) {
        return QStringLiteral("result %1").arg(result);
    }
    if (settings == QStringLiteral("not attempted")) {
        // Stopped before the erase: the R/W keeps its firmware and settings.
        return s.romVersion != kNewVersion && s.eepromSettingsKept ? QString()
                                                                   : QStringLiteral("not attempted, yet changed");
    }
    if (settings == QStringLiteral("not restored")) {
        const QString backup = target.value("settingsBackup").toString();
        return !backup.isEmpty() && QFileInfo(backup).size() > 0
                   ? QString()
                   : QStringLiteral("settings not restored and no backup (%1)").arg(backup);
    }
    if (settings == QStringLiteral("restored")) {
        return s.eepromSettingsKept ? QString() : QStringLiteral("restored, yet lost");
    }
    return QStringLiteral("interrupted with settings %1").arg(settings);
}

int RunInterrupt(const Options& options, quint16 udpPort, quint16 imageCrc, double singleMs)
{
    const int readers = options.readers > 0 ? options.readers : kInterruptReaders;
    const int jobs = options.jobs > 0 ? options.jobs : readers;
    const quint32 seed = options.seedGiven ? options.seed : QRandomGenerator::global()->generate() % 1000000;
    QRandomGenerator random(seed);
    // Anywhere from the first connections to the settings write-back near the end.
    const auto atMs = options.atMs > 0 ? qint64{options.atMs}
                                       : static_cast<qint64>(singleMs * (0.02 + 0.96 * random.generateDouble()));

    const Devices fleet = StartFleet(40, readers, udpPort);
    QTemporaryDir dir;
    const QString targets = WriteTargets(dir, fleet);
    if (fleet.empty() || targets.isEmpty()) {
        return 1;
    }
    const QString reportPath = dir.filePath(QStringLiteral("report.json"));
    const CliRun run = RunCli({"fleet", "--targets", targets, "--jobs", QString::number(jobs), "--udp-port",
                               QString::number(udpPort), "--log-dir", dir.filePath("logs"), "--report", reportPath},
                              atMs);
    const QJsonObject report = ReadJson(reportPath);
    const QJsonArray listed = report.value("targets").toArray();

    std::map<QString, int> results;
    std::map<QString, int> settings;
    std::map<QString, int> steps;  // where the stop met the interrupted ones
    int clean = 0;
    QSet<QString> endpoints;
    for (const auto& device : fleet) {
        endpoints.insert(QStringLiteral("%1:%2").arg(device->config().address.toString()).arg(device->tcpPort()));
    }
    for (int i = 0; i < listed.size() && i < static_cast<int>(fleet.size()); ++i) {
        const QJsonObject target = listed.at(i).toObject();
        ++results[target.value("result").toString()];
        ++settings[target.value("settings").toString()];
        if (target.value("result").toString() == QStringLiteral("interrupted")) {
            ++steps[target.value("failingStep").toString()];
        }
        const auto& device = fleet.at(static_cast<std::size_t>(i));
        const QString endpoint =
            QStringLiteral("%1:%2").arg(device->config().address.toString()).arg(device->tcpPort());
        QString problem = StoppedProblem(target, device->snapshot(), imageCrc);
        if (target.value("target").toString() != endpoint) {
            problem = QStringLiteral("listed as %1").arg(target.value("target").toString());
        }
        endpoints.remove(target.value("target").toString());
        if (problem.isEmpty()) {
            ++clean;
        } else {
            std::fprintf(stderr, "bench-fleet: %s: %s\n", qPrintable(endpoint), qPrintable(problem));
        }
    }

    std::printf("fleet of %d, %d jobs, Ctrl-C at %lld ms (seed %u): exit %d after %.1f ms\n", readers, jobs,
                static_cast<long long>(atMs), seed, run.exitCode, run.wallMs);
    std::printf("report               %s, %s, %lld targets listed, %lld missing\n",
                report.value("complete").toBool() ? "complete" : "NOT complete",
                report.value("interrupted").toBool() ? "interrupted" : "NOT interrupted",
                static_cast<long long>(listed.size()), static_cast<long long>(endpoints.size()));
    QStringList counts;
    for (const auto& [name, count] : results) {
        counts << QStringLiteral("%1 %2").arg(count).arg(name);
    }
    std::printf("results              %s\n", qPrintable(counts.join(QStringLiteral(", "))));
    counts.clear();
    for (const auto& [name, count] : settings) {
        counts << QStringLiteral("%1 %2").arg(count).arg(name);
    }
    std::printf("settings             %s\n", qPrintable(counts.join(QStringLiteral(", "))));
    counts.clear();
    for (const auto& [name, count] : steps) {
        counts << QStringLiteral("%1 in %2").arg(count).arg(name);
    }
    std::printf("interrupted          %s\n", qPrintable(counts.join(QStringLiteral(", "))));
    std::printf("stopped cleanly      %d of %d, %d children left running\n", clean, readers, run.childrenLeft);
    std::printf("peak RSS             parent %.1f MiB, largest child %.1f MiB\n", MiB(run.peakRssKiB),
                MiB(run.childPeakRssKiB));
    const bool pass = run.exitCode == 1 && report.value("complete").toBool() && report.value("interrupted").toBool() &&
                      listed.size() == readers && endpoints.isEmpty() && clean == readers && run.childrenLeft == 0;
    std::printf("interrupt %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!ParseOptions(app.arguments(), options)) {
        std::fprintf(stderr,
                     "usage: bench-fleet [--readers N] [--jobs J] | --table | --interrupt [--readers N] [--jobs J] "
                     "[--seed S | --at MS]  (each also [--tool-nice N])\n");
        return 2;
    }
    // The children keep the simulated R/Ws' settings in backup files; they go with the
    // benchmark's own files, not into the user's data folder.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());
    const quint16 imageCrc = ImageCrc();

    // One configuration port for the whole site; each device server on a loopback address of its own.
    Devices singles;
    singles.push_back(StartDevice(QStringLiteral("127.0.2.100"), 0));
    if (!singles.back()) {
        return 1;
    }
    const quint16 udpPort = singles.back()->udpPort();
    const CliRun one = RunCli({"update", "--host", singles.back()->config().address.toString(), "--port",
                               QString::number(singles.back()->tcpPort()), "--udp-port", QString::number(udpPort)});
    const QString singleProblem = UpdatedProblem(singles.back()->snapshot(), imageCrc);
    std::printf("single update        %10.1f ms  (exit %d, %s)\n", one.wallMs, one.exitCode,
                singleProblem.isEmpty() ? "verified" : qPrintable(singleProblem));
    std::printf("peak RSS, single     %10.1f MiB, CPU %.2f s\n", MiB(one.peakRssKiB), one.cpuSeconds);
    Pacing(singles).Print();
    if (one.exitCode != 0 || one.wallMs <= 0.0 || !singleProblem.isEmpty()) {
        std::printf(options.interrupt ? "interrupt FAIL\n" : "ratio n/a\n");
        return 1;
    }

    if (options.interrupt) {
        return RunInterrupt(options, udpPort, imageCrc, one.wallMs);
    }

    std::vector<std::pair<int, int>> sizes;  // readers, jobs
    if (options.table) {
        sizes = {{1, 1}, {16, 16}, {64, 64}, {128, 128}};
    } else {
        const int readers = options.readers > 0 ? options.readers : kDefaultReaders;
        sizes = {{readers, options.jobs > 0 ? options.jobs : readers}};
    }
    std::vector<FleetRow> rows;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        rows.push_back(RunFleet(static_cast<int>(20 + i), sizes[i].first, sizes[i].second, udpPort, imageCrc));
        const std::vector<double>& durations = rows.back().durationsMs;
        std::printf("fleet of %d, %d jobs: each target's update took min %.1f ms, median %.1f ms, max %.1f ms\n",
                    rows.back().readers, rows.back().jobs, kx4bench::Quantile(durations, 0.0),
                    kx4bench::Quantile(durations, 0.5), kx4bench::Quantile(durations, 1.0));
        const CliRun& run = rows.back().run;
        std::printf(
            "fleet of %d, %d jobs: children seen from %.0f ms, %d at once at %.0f ms, the last at %.0f ms, "
            "the fleet ended at %.0f ms (sampled every %d ms)\n",
            rows.back().readers, rows.back().jobs, run.firstChildMs, run.mostChildren, run.mostChildrenMs,
            run.lastChildMs, run.wallMs, kSampleMs);
        std::printf("fleet of %d, %d jobs: simulators' ", rows.back().readers, rows.back().jobs);
        rows.back().pacing.Print();
        std::fflush(stdout);
    }
    std::printf("\n");
    PrintRowHeader();
    bool allOk = true;
    for (const FleetRow& row : rows) {
        PrintRow(row, one.wallMs);
        allOk = allOk && RowOk(row);
    }
    const FleetRow& largest = rows.back();
    if (rows.size() > 1) {
        // What each reader beyond the smallest fleet adds.
        const int more = std::max(1, largest.readers - rows.front().readers);
        std::printf("per reader           child %.2f CPU s, parent %.3f CPU s and %.0f KiB of memory\n",
                    largest.run.childrenCpuSeconds / largest.readers,
                    (largest.run.cpuSeconds - rows.front().run.cpuSeconds) / more,
                    static_cast<double>(largest.run.peakRssKiB - rows.front().run.peakRssKiB) / more);
    }
    if (!allOk) {
        std::printf("ratio n/a\n");
        return 1;
    }
    std::printf("ratio %.3f\n", largest.run.wallMs / one.wallMs);
    return 0;
}
