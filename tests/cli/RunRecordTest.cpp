// The record a run leaves: `update --log FILE` (the time-stamped log a fleet child
// writes too), the tool's version and the image in the log's head and the JSON result,
// and output paths checked before anything is sent.
#include "CliProcess.h"
#include "UpdateLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kx4::test {
namespace {

QJsonObject ResultOf(const CliResult& run)
{
    const QList<QJsonObject> events = ParseEventLines(run.out);
    return events.isEmpty() ? QJsonObject() : events.last();
}

TEST(RunRecord, UpdateWithLogWritesTheTimeStampedLogAndLeavesStdoutAsItWas)
{
    auto device = StartDevice("127.0.9.3", 19200);
    QTemporaryDir dir;
    const QString logPath = dir.filePath("gate.log");
    const QStringList target{"--host",     "127.0.9.3",
                             "--port",     QString::number(device->tcpPort()),
                             "--udp-port", QString::number(device->udpPort()),
                             "--res-wait", "50"};
    const CliResult run = RunCliProcess(QStringList{"update", "--log", logPath} + target);

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, kUpdatedLog) << "stdout: the log pane's lines, no time stamps";
    const LogFileRecord log = ReadLogFile(logPath);
    EXPECT_TRUE(log.unstamped.isEmpty()) << log.unstamped.join('\n').toStdString();
    EXPECT_EQ(log.lines, kUpdatedLog + QStringList{LogFoot("OK", 0)});
    ASSERT_EQ(log.head.size(), 3);
    EXPECT_TRUE(QRegularExpression("^kx4update-cli \\S+$").match(log.head.at(0)).hasMatch())
        << log.head.at(0).toStdString();
    EXPECT_EQ(log.head.at(1), QStringLiteral("update 127.0.9.3:%1").arg(device->tcpPort()));
    EXPECT_TRUE(QRegularExpression("^image: built-in, CRC [0-9A-F]{4}$").match(log.head.at(2)).hasMatch())
        << log.head.at(2).toStdString();

    // The same run with --json: the result names the same tool and image.
    const CliResult json = RunCliProcess(QStringList{"update", "--json", "--log", logPath} + target);
    const QJsonObject result = ResultOf(json);
    EXPECT_EQ(result.value("result").toString(), "OK");
    EXPECT_EQ("kx4update-cli " + result.value("toolVersion").toString(), log.head.at(0));
    EXPECT_EQ(result.value("imageSource").toString(), "built-in");
    EXPECT_EQ("image: built-in, CRC " + result.value("imageCrc").toString(), log.head.at(2));
    EXPECT_EQ(result.value("settings").toString(), "restored");
    // A second run replaces the file: one head, one run (the R/W runs the new version now).
    const LogFileRecord second = ReadLogFile(logPath);
    EXPECT_EQ(second.head.size(), 3);
    EXPECT_EQ(second.lines,
              QStringList{"ROM Version : N468-2.00"} + kUpdatedLog.mid(1) + QStringList{LogFoot("OK", 0)});
}

// A skipped R/W's settings were not touched: the result says so, not null.
TEST(RunRecord, ASkippedUpdateNamesItsSettingsNotAttempted)
{
    auto current = StartDevice("127.0.9.4", 19200, 0, [](kx4sim::DeviceConfig& c) { c.romVersion = "N468-2.00"; });
    const QJsonObject result = ResultOf(
        RunCliProcess({"update", "--json", "--host", "127.0.9.4", "--port", QString::number(current->tcpPort()),
                       "--udp-port", QString::number(current->udpPort()), "--skip-if-version", "N468-2.00"}));
    EXPECT_EQ(result.value("result").toString(), "skipped");
    EXPECT_EQ(result.value("settings").toString(), "not attempted");
    EXPECT_TRUE(result.value("oldFirmware").isNull());
}

// A path the run could not write is a usage error before any traffic: exit code 64,
// one line naming it, and the device server never asked.
TEST(RunRecord, UnwritableOutputPathsAreRefusedBeforeAnythingIsSent)
{
    auto device = StartDevice("127.0.9.6", 19200);
    QTemporaryDir dir;
    const QString port = QString::number(device->tcpPort());
    const QString udp = QString::number(device->udpPort());
    QFile targets(dir.filePath("targets.txt"));
    ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
    targets.write(QStringLiteral("127.0.9.6:%1 gate\n").arg(port).toUtf8());
    targets.close();
    const QString missing = dir.filePath("missing");
    const QString aFile = targets.fileName();  // a file where a folder is wanted
    const QStringList update{"update", "--host", "127.0.9.6", "--port", port, "--udp-port", udp};
    const QStringList fleet{"fleet", "--targets", targets.fileName(), "--udp-port", udp};
    struct Case {
        const char* name;
        QStringList arguments;
        QString line;
    };
    const std::vector<Case> cases{
        {"update --log in a missing folder", update + QStringList{"--log", missing + "/u.log"},
         QStringLiteral("kx4update-cli: cannot write the log %1/u.log: no such folder %1\n").arg(missing)},
        {"update --log on a folder", update + QStringList{"--log", dir.path()},
         QStringLiteral("kx4update-cli: cannot write the log %1: %1 is a folder\n").arg(dir.path())},
        {"fleet --report in a missing folder", fleet + QStringList{"--report", missing + "/r.json"},
         QStringLiteral("kx4update-cli: cannot write the report %1/r.json: no such folder %1\n").arg(missing)},
        {"fleet --report on a folder", fleet + QStringList{"--report", dir.path()},
         QStringLiteral("kx4update-cli: cannot write the report %1: %1 is a folder\n").arg(dir.path())},
        {"fleet --log-dir under a file", fleet + QStringList{"--log-dir", aFile + "/logs"},
         QStringLiteral("kx4update-cli: cannot write logs into %1/logs: %1 is not a folder\n").arg(aFile)},
        {"discover --targets-out in a missing folder",
         {"discover", "--range", "127.0.9.6/32", "--udp-port", udp, "--targets-out", missing + "/t.txt"},
         QStringLiteral("kx4update-cli: cannot write the targets file %1/t.txt: no such folder %1\n").arg(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult run = RunCliProcess(c.arguments, {}, 60000, dir.path());
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.err, c.line);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.join('\n').toStdString();
    }
    const kx4sim::Counters counters = device->snapshot().counters;
    EXPECT_EQ(counters.tcpConnects, 0);
    EXPECT_EQ(counters.udpQueries + counters.udpInfoQueries + counters.udpWrites, 0);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QDir(dir.path()).exists("kx4update-logs")) << "no log folder made for a refused fleet";
}

}  // namespace
}  // namespace kx4::test
