// kx4update-cli at the device server's door: a configuration port that does not
// answer, a TCP port where nothing listens, and the not-found hint.
#include "CliProcess.h"

#include <QElapsedTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

const QString kUdpTimeout = QStringLiteral("レスポンス待ち　タイムオーバー");

QString SilentPortLine(quint16 port)
{
    return QStringLiteral(
               "デバイスサーバーの設定ポート（UDP %1）が応答しません。R/Wには何も送っていません。"
               "設定ポートの番号を確認してください。")
        .arg(port);
}

quint16 ClosedUdpPort(const QString& address)
{
    QUdpSocket socket;
    EXPECT_TRUE(socket.bind(QHostAddress(address), 0));
    const quint16 port = socket.localPort();
    socket.close();
    return port;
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

// The device server already runs at the R/W's speed, so a R/W probed without a speed
// switch would answer: the case that used to strand it in its boot program.
TEST(FrontDoor, ASilentConfigurationPortEndsTheUpdateBeforeTheReaderIsTouched)
{
    struct Case {
        const char* name;
        bool silentFault;  // else: a wrong --udp-port
    };
    for (const Case& c : {Case{"silent by fault", true}, Case{"wrong --udp-port", false}}) {
        SCOPED_TRACE(c.name);
        const QString address = QStringLiteral("127.0.0.70");
        auto device = StartDevice(address, 115200, 0, [](kx4sim::DeviceConfig& config) { config.serverBaud = 115200; });
        ASSERT_TRUE(device);
        if (c.silentFault) {
            device->faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = true; });
        }
        const quint16 udpPort = c.silentFault ? device->udpPort() : ClosedUdpPort(address);

        const CliResult update = RunCliProcess(Target("update", address, device->tcpPort(), udpPort));
        EXPECT_EQ(update.exitCode, 2) << update.err.toStdString();
        EXPECT_EQ(update.out, (QStringList{kUdpTimeout, SilentPortLine(udpPort), QString()}));
        EXPECT_EQ(update.err, QStringLiteral("エラー: ") + SilentPortLine(udpPort) + QLatin1Char('\n'));
        const kx4sim::Snapshot after = device->snapshot();
        EXPECT_EQ(after.counters.bootEntries, 0);
        EXPECT_EQ(after.counters.rwCommands, 0) << "nothing was sent to the R/W";
        EXPECT_EQ(after.counters.udpWrites, 0);
        EXPECT_EQ(after.mode, kx4sim::DeviceMode::Firmware);

        // detect on the same port measures no speed, and says none.
        const CliResult detect = RunCliProcess(Target("detect", address, device->tcpPort(), udpPort) << "--json");
        EXPECT_EQ(detect.exitCode, 2);
        const QList<QJsonObject> events = ParseEventLines(detect.out);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().value("result").toString(), "not found");
        EXPECT_TRUE(events.last().value("readerSpeed").isNull());

        // The R/W was left as it was: detect on the right port finds it at its speed.
        device->faults().update([](kx4sim::FaultSettings& f) { f.udpSilent = false; });
        const CliResult found =
            RunCliProcess(Target("detect", address, device->tcpPort(), device->udpPort()) << "--debug");
        EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
        EXPECT_TRUE(found.out.contains("Speed  : 115200")) << found.out.join('\n').toStdString();
    }
}

TEST(FrontDoor, AClosedPortEndsTheSearchAtOnceAndSaysWhy)
{
    // Nothing at all answers: neither the configuration port nor the TCP port.
    const QString address = QStringLiteral("127.0.0.71");
    const quint16 tcpPort = ClosedTcpPort(address);
    const quint16 udpPort = ClosedUdpPort(address);
    QElapsedTimer clock;
    clock.start();
    const CliResult run = RunCliProcess(Target("detect", address, tcpPort, udpPort) << "--debug");
    // One configuration reply time (1 s) with its open pauses, not four speeds of 10 s connects.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(run.exitCode, 2);
    const QString target = QStringLiteral("%1:%2").arg(address).arg(tcpPort);
    EXPECT_EQ(run.err, QStringLiteral("エラー: R/Wモジュールが見つかりませんでした。（%1 に接続できません: connection "
                                      "refused）\n")
                           .arg(target));
    EXPECT_EQ(run.out.count(kUdpTimeout), 1);
    EXPECT_EQ(run.out.count("ClientSocket Error"), 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Socket : connection refused (%1)").arg(target)))
        << run.out.join('\n').toStdString();
    EXPECT_EQ(run.out.filter("Try Speed : ").size(), 1) << "the search ended at its first speed";
    EXPECT_FALSE(run.err.contains("boot program")) << "the device server was never reached";
}

TEST(FrontDoor, ADeviceServerWhoseTcpPortIsClosedIsLeftAsItWas)
{
    const QString address = QStringLiteral("127.0.0.72");
    auto device = StartDevice(address, 19200);
    ASSERT_TRUE(device);
    const quint16 closed = ClosedTcpPort(address);
    const CliResult run = RunCliProcess(Target("detect", address, closed, device->udpPort()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("に接続できません: connection refused）"))) << run.err.toStdString();
    EXPECT_EQ(run.out, (QStringList{QStringLiteral("R/Wモジュールが見つかりませんでした。"),
                                    QStringLiteral("R/Wの接続を確認してください。"), QString()}));
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.counters.udpQueries, 1);
    EXPECT_EQ(after.counters.udpWrites, 0) << "nothing written before the TCP port was found closed";
}

TEST(FrontDoor, ADeviceServerThatRefusesRightAfterASetupWriteIsStillFound)
{
    // The R/W runs at the first speed tried, so the refused connect is the one that counts.
    const QString address = QStringLiteral("127.0.0.73");
    auto device = StartDevice(address, 19200);
    ASSERT_TRUE(device);
    device->faults().update([](kx4sim::FaultSettings& f) {
        f.refuseConnectAfterWrite = 1;
        f.refuseConnectFor = std::chrono::milliseconds(1500);
    });
    const CliResult run = RunCliProcess(Target("detect", address, device->tcpPort(), device->udpPort()) << "--debug");
    EXPECT_EQ(run.exitCode, 0) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out.contains("Speed  : 19200"));
    const QString refused = QStringLiteral("Socket : connection refused (%1:%2)").arg(address).arg(device->tcpPort());
    EXPECT_GE(run.out.count(refused), 1) << "the device server did refuse the first connect";
    EXPECT_EQ(device->snapshot().counters.udpWrites, 1);
}

TEST(FrontDoor, NotFoundSaysThatAReaderInItsBootProgramIsNotFoundEitherAndTheHintBringsItBack)
{
    // A R/W that a failed write left in its boot program: switched off and on, it waits there.
    const QString address = QStringLiteral("127.0.0.74");
    auto device = StartDevice(address, 19200, 0, [](kx4sim::DeviceConfig& config) { config.bootAtPowerOn = true; });
    ASSERT_TRUE(device);
    const CliResult run = RunCliProcess(Target("detect", address, device->tcpPort(), device->udpPort()));
    EXPECT_EQ(run.exitCode, 2);
    const QStringList err = run.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 2) << run.err.toStdString();
    EXPECT_EQ(err.at(0), QStringLiteral("エラー: R/Wモジュールが見つかりませんでした。"));
    const QString lead = QStringLiteral(
        "kx4update-cli: a R/W that a failed write left in its boot program is not found either; "
        "if that may be so, switch it off and on, then run: ");
    ASSERT_TRUE(err.at(1).startsWith(lead)) << err.at(1).toStdString();
    const QStringList advised = err.at(1).mid(lead.size()).split(' ');
    // Complete as the detection ran: its configuration port and local port too.
    EXPECT_EQ(advised, (QStringList{"kx4update-cli", "update", "--rewrite", "--host", address, "--port",
                                    QString::number(device->tcpPort()), "--udp-port",
                                    QString::number(device->udpPort()), "--udp-local-port", "0"}));

    // Followed as printed.
    const CliResult rewritten = RunCliProcess(advised.mid(1));
    EXPECT_EQ(rewritten.exitCode, 0) << rewritten.out.join('\n').toStdString() << rewritten.err.toStdString();
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
    EXPECT_EQ(device->snapshot().mode, kx4sim::DeviceMode::Firmware);
}

TEST(FrontDoor, OnATerminalTheSearchShowsItsSpeedsAndNoStepBarOutlivesItsStep)
{
    const QString address = QStringLiteral("127.0.0.78");
    auto device = StartDevice(address, 38400);
    ASSERT_TRUE(device);
    int exitCode = -1;
    const QString detect = QString::fromUtf8(
        RunWithTerminalStderr(Target("detect", address, device->tcpPort(), device->udpPort()), &exitCode));
    EXPECT_EQ(exitCode, 0);
    const QString erase = QStringLiteral("\r\033[K");
    EXPECT_TRUE(detect.startsWith(erase + QStringLiteral("R/W検索中: 19200 bit/s (1/4, 残り3)") + erase +
                                  QStringLiteral("R/W検索中: 38400 bit/s (2/4, 残り2)")))
        << detect.toStdString();
    EXPECT_FALSE(detect.contains(QStringLiteral("(3/4"))) << "found at the second speed";
    // Gone once the search has ended: the last thing on the terminal is the erase.
    EXPECT_TRUE(detect.endsWith(erase));
    EXPECT_FALSE(detect.mid(detect.lastIndexOf(QStringLiteral("R/W検索中"))).contains(QStringLiteral("エラー")));

    // The update: the verification (by the device's CRC, no gauge) ends with its result
    // line, and its bar is not drawn again through the restart and the write-back.
    const QString update = QString::fromUtf8(
        RunWithTerminalStderr(Target("update", address, device->tcpPort(), device->udpPort()), &exitCode));
    EXPECT_EQ(exitCode, 0);
    const qsizetype lastVerifyBar = update.lastIndexOf(QStringLiteral("ベリファイ ["));
    ASSERT_GE(lastVerifyBar, 0) << update.toStdString();
    const QString after = update.mid(lastVerifyBar);
    EXPECT_EQ(after.count(erase), 1) << "erased once, never drawn again";
    EXPECT_TRUE(after.endsWith(erase));
}

}  // namespace
}  // namespace kx4::test
