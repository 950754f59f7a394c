// `discover --probe` and `discover --targets-out` followed by `fleet` against the eight
// simulated device servers of DiscoverSite: the probe adds each device server's serial
// speed and its R/W's ROM version and model, writes nothing and leaves every device
// server at its speed; the targets file it writes is what `fleet` updates.
#include "CliProcess.h"
#include "DiscoverSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace kx4::test {
namespace {

QStringList ProbeLines()
{
    QStringList lines;
    const QStringList plain = Site::ExpectedLines();
    for (std::size_t i = 0; i < SortedSite().size(); ++i) {
        const Identity& identity = SortedSite()[i];
        lines << QStringLiteral("%1  %2  %3  N468       found")
                     .arg(plain.at(static_cast<int>(i)), QString::number(identity.serverBaud).rightJustified(6),
                          QString::fromLatin1(identity.romVersion));
    }
    return lines;
}

TEST(DiscoverProbe, AddsSpeedsAndRomVersionsWritesNothingAndKeepsEverySpeed)
{
    Site site;
    site.watchConnections = true;
    site.StartEight();

    const CliResult run = RunCliProcess({"discover", "--range", "127.0.0.0/24", "--udp-port",
                                         QString::number(site.udpPort), "--udp-local-port", "0", "--timeout", "1000",
                                         "--probe", "--port", QString::number(site.tcpPort)});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, ProbeLines());
    EXPECT_LE(site.MostProbedAtOnce(), 4) << "--jobs as for the fleet";
    site.ExpectNoReaderWritten();
    for (const Identity& identity : SortedSite()) {
        SCOPED_TRACE(identity.address.toStdString());
        const kx4sim::Snapshot after = site.Device(identity.address).snapshot();
        EXPECT_EQ(after.configuredServerBaud, identity.serverBaud) << "left at the speed it was found at";
        EXPECT_EQ(after.romVersion, identity.romVersion);
    }
}

TEST(DiscoverProbe, TheTargetsFileItWritesIsWhatFleetUpdates)
{
    Site site;
    site.StartEight();
    QTemporaryDir dir;
    const QString targets = dir.filePath("site.targets");

    const CliResult found = RunCliProcess({"discover", "--range", "127.0.0.40-47", "--udp-port",
                                           QString::number(site.udpPort), "--udp-local-port", "0", "--timeout", "1000",
                                           "--port", QString::number(site.tcpPort), "--targets-out", targets});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_EQ(found.err, QStringLiteral("kx4update-cli: 8 device servers answered; targets: %1\n").arg(targets));
    QFile file(targets);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList expected{"# kx4update-cli discover: 8 device servers, ADDR:PORT NAME (NAME from the MAC)"};
    for (const Identity& identity : SortedSite()) {
        expected << QStringLiteral("%1:%2 %3").arg(identity.address).arg(site.tcpPort).arg(identity.mac);
    }
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected.join('\n') + '\n');

    const QString report = dir.filePath("report.json");
    const CliResult fleet =
        RunCliProcess({"fleet", "--targets", targets, "--jobs", "4", "--udp-port", QString::number(site.udpPort),
                       "--res-wait", "50", "--log-dir", dir.filePath("logs"), "--report", report});
    EXPECT_EQ(fleet.exitCode, 0) << fleet.err.toStdString() << fleet.out.join('\n').toStdString();
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(reportFile.readAll()).object();
    EXPECT_EQ(summary.value("counts").toObject(), (QJsonObject{{"OK", 8}}));
    for (const auto& value : summary.value("targets").toArray()) {
        const QJsonObject target = value.toObject();
        SCOPED_TRACE(target.value("target").toString().toStdString());
        const kx4sim::Counters counters = site.Device(target.value("address").toString()).counters();
        EXPECT_GT(counters.programmedUnits, 0) << "updated";
        EXPECT_EQ(target.value("romVersionAfter").toString(), "N468-2.00");
    }
}

// A R/W the detection cannot find (it runs at 57600 bit/s, a speed the search does not
// try) and one of another model: the lines say so, and both device servers run at
// their speeds again afterwards.
TEST(DiscoverProbe, NotFoundAndNotSupportedAreSaidSoAndTheSpeedsAreKept)
{
    auto unreachable = StartDevice("127.0.0.50", 57600, 0, [](kx4sim::DeviceConfig& c) { c.serverBaud = 38400; });
    const quint16 udp = unreachable->udpPort();
    const quint16 tcp = unreachable->tcpPort();
    auto otherModel = StartDevice("127.0.0.51", 19200, udp, [tcp](kx4sim::DeviceConfig& c) {
        c.tcpPort = tcp;
        c.serverBaud = 9600;
        c.modelName = "N999     ";
        c.romVersion = "N999-3.00";
    });

    const CliResult run =
        RunCliProcess({"discover", "--range", "127.0.0.50-51", "--udp-port", QString::number(udp), "--udp-local-port",
                       "0", "--timeout", "500", "--probe", "--port", QString::number(tcp), "--json"});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> events = ParseEventLines(run.out);
    ASSERT_EQ(events.size(), 3);
    const struct {
        const char* address;
        QJsonValue serialSpeed;
        const char* reader;
        QJsonValue rom;
        QJsonValue model;
    } expected[] = {{"127.0.0.50", 38400, "not found", QJsonValue(), QJsonValue()},
                    {"127.0.0.51", 9600, "not supported", "N999-3.00", "N999"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].address);
        EXPECT_EQ(events[i].value("address").toString(), QString::fromLatin1(expected[i].address));
        EXPECT_EQ(events[i].value("serialSpeed"), expected[i].serialSpeed);
        EXPECT_EQ(events[i].value("reader").toString(), QString::fromLatin1(expected[i].reader));
        EXPECT_EQ(events[i].value("romVersion"), expected[i].rom);
        EXPECT_EQ(events[i].value("model"), expected[i].model);
        EXPECT_TRUE(events[i].value("readerSpeed").isNull());
        EXPECT_TRUE(events[i].value("speedKept").toBool());
    }
    EXPECT_EQ(unreachable->snapshot().configuredServerBaud, 38400);
    EXPECT_EQ(otherModel->snapshot().configuredServerBaud, 9600);
    for (const auto* device : {unreachable.get(), otherModel.get()}) {
        const kx4sim::Counters counters = device->counters();
        EXPECT_EQ(counters.bootEntries, 0);
        EXPECT_EQ(counters.eepromWrites, 0);
    }
}

// Ctrl-C in the middle of the probes, one at a time: the probe that runs ends as
// interrupted and its device server is set back to its speed, the device servers not
// yet probed are listed as they answered, exit 130, promptly, and nothing was written
// to any R/W.
TEST(DiscoverProbe, CtrlCDuringTheProbesListsEveryDeviceServerAndExits130)
{
    Site site;
    site.StartEight();
    QElapsedTimer sinceStop;
    const CliResult run = RunCliProcess(
        {"discover", "--range", "127.0.0.40-47", "--udp-port", QString::number(site.udpPort), "--udp-local-port", "0",
         "--timeout", "500", "--probe", "--port", QString::number(site.tcpPort), "--jobs", "1"},
        [&sinceStop, &site](QProcess& process) {
            // The first probe's search has switched its device server (9600 bit/s) to a speed it tries.
            QElapsedTimer waiting;
            waiting.start();
            while (site.Device("127.0.0.40").counters().udpWrites == 0 && waiting.elapsed() < 60000) {
                QThread::msleep(5);
            }
            sinceStop.start();
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        });

    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    EXPECT_LT(sinceStop.elapsed(), 30000) << "ends promptly";
    ASSERT_EQ(run.out.size(), 8) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out.first().endsWith(QStringLiteral("interrupted"))) << run.out.first().toStdString();
    EXPECT_EQ(run.out.mid(1), Site::ExpectedLines().mid(1)) << "listed as they answered, not probed";
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("8 device servers answered; interrupted\n"))) << run.err.toStdString();
    site.ExpectNoReaderWritten();
    for (const Identity& identity : SortedSite()) {
        EXPECT_EQ(site.Device(identity.address).snapshot().configuredServerBaud, identity.serverBaud)
            << identity.address.toStdString();
    }
}

// Several at once: the same lines in the same order (the search's, whatever the order
// the probes end in), every device server back at its speed, nothing written; the
// device servers' own connection logs show the probes overlapping and never more of
// them at once than --jobs.
TEST(DiscoverProbe, ProbesRunAtMostJobsAtOnceAndListTheSameLines)
{
    constexpr int kJobs = 3;
    Site site;
    site.watchConnections = true;
    site.StartEight();

    const CliResult run = RunCliProcess(
        {"discover", "--range", "127.0.0.40-47", "--udp-port", QString::number(site.udpPort), "--udp-local-port", "0",
         "--timeout", "500", "--probe", "--port", QString::number(site.tcpPort), "--jobs", QString::number(kJobs)});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, ProbeLines());
    EXPECT_EQ(run.err, "kx4update-cli: 8 device servers answered\n");
    const int most = site.MostProbedAtOnce();
    EXPECT_GE(most, 2) << "the probes overlap";
    EXPECT_LE(most, kJobs);
    site.ExpectNoReaderWritten();
    for (const Identity& identity : SortedSite()) {
        EXPECT_EQ(site.Device(identity.address).snapshot().configuredServerBaud, identity.serverBaud)
            << identity.address.toStdString();
    }
}

// Ctrl-C while several probes run: each running probe stops and its device server is set
// back to its speed; those not started are listed as they answered, after the probed
// ones; exit 130, promptly; nothing written.
TEST(DiscoverProbe, CtrlCDuringParallelProbesPutsEveryDeviceServerBack)
{
    Site site;
    site.StartEight();
    QElapsedTimer sinceStop;
    const CliResult run = RunCliProcess(
        {"discover", "--range", "127.0.0.40-47", "--udp-port", QString::number(site.udpPort), "--udp-local-port", "0",
         "--timeout", "500", "--probe", "--port", QString::number(site.tcpPort), "--jobs", "3", "--json"},
        [&sinceStop, &site](QProcess& process) {
            // The slowest of the first three (its R/W runs at the last speed tried) has been switched.
            QElapsedTimer waiting;
            waiting.start();
            while (site.Device("127.0.0.41").counters().udpWrites == 0 && waiting.elapsed() < 60000) {
                QThread::msleep(5);
            }
            sinceStop.start();
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        });

    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    EXPECT_LT(sinceStop.elapsed(), 30000) << "ends promptly";
    const QList<QJsonObject> events = ParseEventLines(run.out);
    ASSERT_EQ(events.size(), 9) << run.out.join('\n').toStdString();
    bool probedSoFar = true;
    int interrupted = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].value("address").toString(), SortedSite()[static_cast<std::size_t>(i)].address);
        const bool probed = events[i].contains("reader");
        EXPECT_TRUE(probedSoFar || !probed) << "a probed one after one never started";
        probedSoFar = probed;
        if (probed) {
            EXPECT_TRUE(events[i].value("speedKept").toBool());
            interrupted += events[i].value("reader").toString() == "interrupted" ? 1 : 0;
        }
    }
    EXPECT_EQ(events[1].value("reader").toString(), "interrupted");
    EXPECT_GE(interrupted, 1);
    EXPECT_FALSE(events[7].contains("reader")) << "the last never started";
    EXPECT_EQ(events[8].value("interrupted"), true);
    site.ExpectNoReaderWritten();
    for (const Identity& identity : SortedSite()) {
        EXPECT_EQ(site.Device(identity.address).snapshot().configuredServerBaud, identity.serverBaud)
            << identity.address.toStdString();
    }
}

}  // namespace
}  // namespace kx4::test
