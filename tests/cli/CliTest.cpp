// kx4update-cli as a script runs it: a separate process against the simulated
// device over loopback, judged by its exit code, stdout and stderr.
#include <kx4sim/SimulatedDevice.h>
#include "UpdateLog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

struct CliRun {
    int exitCode = -1;
    QStringList out;  // stdout lines
    QString err;
};

CliRun RunCli(const QStringList& arguments, const std::function<void(QProcess&)>& whileRunning = {})
{
    QProcess process;
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    if (whileRunning) {
        whileRunning(process);
    }
    EXPECT_TRUE(process.waitForFinished(180000));
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    if (!run.out.isEmpty() && run.out.last().isEmpty()) {
        run.out.removeLast();
    }
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(CliUsage, MalformedArgumentsExitWithUsageError)
{
    const QList<QStringList> cases{
        {},
        {"frobnicate"},
        {"update", "--port", "10777"},
        {"update", "--host", "device.example", "--port", "10777"},
        {"update", "--host", "127.0.0.2", "--port", "0"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--cpu", "RX999"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--id-code", "SHORT"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--rom-size", "3K"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--no-such-option"},
        {"image"},
    };
    for (const QStringList& arguments : cases) {
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 64) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("usage:")) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(CliUsage, HelpAndVersion)
{
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.join('\n').contains("kx4update-cli update --host ADDR --port PORT"));
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    ASSERT_EQ(version.out.size(), 1);
    EXPECT_TRUE(version.out.first().startsWith("kx4update-cli "));
}

class CliImage : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(CliImage, EmptyMotFileLeavesAnErasedImage)
{
    const CliRun run = RunCli({"image", Write("empty.MOT", "")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, (QStringList{"OK: Read ROM Data", "CRC: 399F"}));
}

TEST_F(CliImage, RefusedAndUnreadableFiles)
{
    const CliRun refused = RunCli({"image", Write("firmware.s19", "S00300 00FC\n")});
    EXPECT_EQ(refused.exitCode, 3);
    ASSERT_EQ(refused.out.size(), 2);
    EXPECT_EQ(refused.out.first(), "NG: Read ROM Data");
    EXPECT_TRUE(refused.out.last().startsWith("CRC: "));

    const CliRun missing = RunCli({"image", dir.filePath("missing.hex")});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.out.first(), "NG: Read ROM Data");
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("エラー: "))) << missing.err.toStdString();
}

TEST_F(CliImage, OutOfRangeDataIsReportedAsAMessage)
{
    const CliRun run = RunCli({"image", Write("low.hex", ":020000000102FB\n:00000001FF\n")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains(QStringLiteral("エラー: データが、範囲外です！！")));
    ASSERT_EQ(run.out.size(), 2);
    EXPECT_EQ(run.out.first(), "NG: Read ROM Data");
    EXPECT_TRUE(run.out.last().startsWith("CRC: "));
}

class CliAgainstDevice : public ::testing::Test {
protected:
    void Start(int rwBaud, const std::function<void(kx4sim::FaultSettings&)>& faults = {})
    {
        kx4sim::DeviceConfig config;
        config.address = QHostAddress(QStringLiteral("127.0.0.3"));
        config.tcpPort = 0;
        config.udpPort = 0;
        config.rwBaud = rwBaud;
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        if (faults) {
            device->faults().update(faults);
        }
    }
    QStringList Target(const QString& command) const
    {
        return {command,
                "--host",
                "127.0.0.3",
                "--port",
                QString::number(device->tcpPort()),
                "--udp-port",
                QString::number(device->udpPort()),
                "--res-wait",
                "50"};
    }
    std::unique_ptr<kx4sim::SimulatedDevice> device;
};

TEST_F(CliAgainstDevice, UpdatePrintsTheLogLinesAndSucceeds)
{
    Start(19200);
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, kx4::test::kUpdatedLog);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();  // no terminal: no progress bar
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
}

TEST_F(CliAgainstDevice, DetectFindsAndIdentifies)
{
    Start(19200);
    const CliRun run = RunCli(Target("detect") << "--debug");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("Speed  : 19200"));
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

TEST_F(CliAgainstDevice, UnsupportedModelIsRefused)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.reportModelName = "N469     "; });
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("エラー: 対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。")));
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

TEST_F(CliAgainstDevice, FailedUpdateExitsOneWithAdvice)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.refuseUnit = 5; });
    const CliRun run = RunCli(Target("update"));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_GE(run.out.size(), 2);
    EXPECT_EQ(
        run.out.mid(run.out.size() - 2),
        (QStringList{QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"),
                     QStringLiteral(
                         "再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。")}));
}

TEST_F(CliAgainstDevice, InterruptStopsCleanly)
{
    Start(19200, [](kx4sim::FaultSettings& f) { f.silentAfterUnits = 10; });  // keeps the tool waiting
    const CliRun run = RunCli(Target("update"), [this](QProcess& process) {
        // Interrupt once programming is under way.
        for (int i = 0; i < 600 && device->snapshot().counters.programmedUnits < 10; ++i) {
            QThread::msleep(50);
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    });
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(run.out.contains(QStringLiteral("アップデートに失敗しました。")));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
