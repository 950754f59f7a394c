// `discover --probe` and `discover --targets-out` followed by `fleet` against the eight
// simulated device servers of DiscoverSite: the probe adds each device server's serial
// speed and its R/W's ROM version and model, writes nothing and leaves every device
// server at its speed; the targets file it writes is what `fleet` updates.
#include "CliProcess.h"
#include "DiscoverSite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    site.StartEight();

    const CliResult run = RunCliProcess({"discover", "--range", "127.0.0.0/24", "--udp-port",
                                         QString::number(site.udpPort), "--udp-local-port", "0", "--timeout", "1000",
                                         "--probe", "--port", QString::number(site.tcpPort)});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, ProbeLines());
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

}  // namespace
}  // namespace kx4::test
