// A second tool against a device server whose link another tool holds: it must leave
// the device server alone. Real serial timing, so that the first tool's write lasts.
#include "CliProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

QString InUseText(const QString& target)
{
    return QStringLiteral(
               "デバイスサーバー（%1）は、他のPCまたはツールが使用中です。R/Wには何も送っていません。"
               "その作業が終わってから、もう一度実行してください。")
        .arg(target);
}

QStringList Target(const QString& command, const QString& address, quint16 tcpPort, quint16 udpPort)
{
    QStringList arguments{command,
                          "--host",
                          address,
                          "--port",
                          QString::number(tcpPort),
                          "--udp-port",
                          QString::number(udpPort),
                          "--udp-local-port",
                          "0"};
    if (command == QStringLiteral("update")) {
        arguments << "--res-wait"
                  << "50";
    }
    return arguments;
}

// Tool A's JSON update runs with a callback that, while A is still running, waits for A's write
// step and then runs tool B twice, first a JSON detect and then a plain update, before A is left
// to finish.
TEST(InUse, ASecondToolLeavesARunningUpdateAlone)
{
    const QString address = QStringLiteral("127.0.0.75");
    // realTiming keeps the simulated link slow enough that A's write is still going while both of
    // B's runs start and end.
    auto device = StartDevice(address, 115200, 0, [](kx4sim::DeviceConfig& config) { config.realTiming = true; });
    ASSERT_TRUE(device);
    const QString target = QStringLiteral("%1:%2").arg(address).arg(device->tcpPort());

    // firstOut holds what A printed while the callback ran; whatever A prints after that arrives
    // in first.out, and the two are joined before parsing.
    QByteArray firstOut;
    CliResult detect;
    CliResult update;
    const CliResult first =
        RunCliProcess(Target("update", address, device->tcpPort(), device->udpPort()) << "--json", [&](QProcess& a) {
            // Tool B starts while tool A programs the flash.
            QElapsedTimer waited;
            waited.start();
            // The loop ends at the first of three things: the write step event seen, 180 s gone,
            // or A exited. The assertion below fails the test if A never reached its write.
            while (!firstOut.contains("\"step\":\"write\"") && waited.elapsed() < 180000 &&
                   a.state() == QProcess::Running) {
                // Each pass waits at most half a second, so the time limit and A's state are
                // checked again often.
                a.waitForReadyRead(500);
                firstOut += a.readAllStandardOutput();
            }
            ASSERT_TRUE(firstOut.contains("\"step\":\"write\""));
            detect = RunCliProcess(Target("detect", address, device->tcpPort(), device->udpPort()) << "--json");
            update = RunCliProcess(Target("update", address, device->tcpPort(), device->udpPort()));
            // Drains what A printed while B ran, so none of those lines fall between the callback
            // and first.out.
            firstOut += a.readAllStandardOutput();
            // The write's programmed units are still under 300 here, which shows that B ran during
            // A's write and not after it.
            EXPECT_EQ(device->snapshot().counters.programmedUnits < 300, true) << "B ran while A was writing";
        });

    // Tool A: OK, with its settings back.
    QStringList firstLines = QString::fromUtf8(firstOut).split('\n', Qt::SkipEmptyParts) + first.out;
    // Parsed from the joined lines, so the last event is A's closing result.
    const QList<QJsonObject> events = ParseEventLines(firstLines);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(first.exitCode, 0) << firstLines.join('\n').toStdString();
    EXPECT_EQ(events.last().value("result").toString(), "OK");
    EXPECT_EQ(events.last().value("settings").toString(), "restored");
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");

    // Tool B: "in use", nothing written, no power-cycle advice.
    EXPECT_EQ(detect.exitCode, 75);
    const QList<QJsonObject> detectEvents = ParseEventLines(detect.out);
    ASSERT_FALSE(detectEvents.isEmpty());
    const QJsonObject result = detectEvents.last();
    EXPECT_EQ(result.value("result").toString(), "in use");
    EXPECT_EQ(result.value("failureCode").toInt(), 6);
    EXPECT_EQ(result.value("failingStep").toString(), "detect");
    EXPECT_EQ(result.value("exitCode").toInt(), 75);
    EXPECT_EQ(update.exitCode, 75);
    // The plain update prints the message and then an empty line on stdout, and the same message
    // behind the error prefix on stderr.
    EXPECT_EQ(update.out, (QStringList{InUseText(target), QString()}));
    EXPECT_EQ(update.err, QStringLiteral("エラー: ") + InUseText(target) + QLatin1Char('\n'));
    EXPECT_FALSE(detect.out.join('\n').contains(QStringLiteral("電源")));

    // The simulator's count: A's seven switches (four tries, boot speed, new bit rate, its
    // own speed again) and not one of B's; B's two looks were turned away.
    const kx4sim::Snapshot after = device->snapshot();
    // Seven writes, all of them A's, as the comment above counts; the two refused TCP connects are
    // B's detect and B's update; the single boot entry is A's.
    EXPECT_EQ(after.counters.udpWrites, 7);
    EXPECT_EQ(after.counters.tcpRefused, 2);
    EXPECT_EQ(after.counters.bootEntries, 1);
}

// A fleet detect-only inventory of one free and one held device server must list the held one as
// busy and write nothing to it.
TEST(InUse, AnInventoryShowsAHeldDeviceServerAsBusy)
{
    // One configuration port for the run, as a fleet has: each simulator binds it on its own address.
    constexpr quint16 kUdpPort = 31779;
    // Both simulators bind the same kUdpPort on different loopback addresses, so a single
    // --udp-port covers the whole fleet run.
    auto free = StartDevice(QStringLiteral("127.0.0.76"), 19200, kUdpPort);
    auto held = StartDevice(QStringLiteral("127.0.0.77"), 19200, kUdpPort);
    ASSERT_TRUE(free && held);
    // Another PC's tool holds the second device server's link.
    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.77"), held->tcpPort());
    ASSERT_TRUE(other.waitForConnected(10000));
    QElapsedTimer settle;
    settle.start();
    // Polls for at most 10 s until the simulator reports its client, so the fleet run cannot start
    // before the hold is in place.
    while (!held->snapshot().clientConnected && settle.elapsed() < 10000) {
        other.waitForReadyRead(50);
    }
    ASSERT_TRUE(held->snapshot().clientConnected);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile targets(dir.filePath("site.txt"));
    ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
    // Each targets line is "host:port name"; the names come back in the table and in the report.
    targets.write(
        QStringLiteral("127.0.0.76:%1 free\n127.0.0.77:%2 held\n").arg(free->tcpPort()).arg(held->tcpPort()).toUtf8());
    targets.close();
    const QString report = dir.filePath("report.json");
    const CliResult run =
        RunCliProcess({"fleet", "--detect-only", "--targets", targets.fileName(), "--jobs", "1", "--udp-port",
                       QString::number(kUdpPort), "--log-dir", dir.filePath("logs"), "--report", report});
    // Exit code 1 is expected with one of the two targets busy.
    EXPECT_EQ(run.exitCode, 1) << run.out.join('\n').toStdString();
    const QString out = run.out.join('\n');
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("127\\.0\\.0\\.77:\\d+ +held +busy"))))
        << out.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // rows.at(1) is taken to be the held target, the second line of the targets file.
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value("targets").toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).toObject().value("result").toString(), "busy");
    EXPECT_EQ(rows.at(1).toObject().value("exitCode").toInt(), 75);
    EXPECT_EQ(held->snapshot().counters.udpWrites, 0);
    // The boot-program rewrite hint belongs to not-found targets only, so a busy target must not
    // get one.
    EXPECT_FALSE(out.contains("held: kx4update-cli update --rewrite")) << "busy is no not-found";
}

}  // namespace
}  // namespace kx4::test
