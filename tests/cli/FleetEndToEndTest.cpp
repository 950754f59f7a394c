// `kx4update-cli fleet` against simulated R/Ws on loopback addresses of their own, as a
// technician runs it for a site: every target by a child process, at most N at once,
// a log file each, the summary, the JSON report and the exit code; Ctrl-C stops the
// children cleanly.
#include "CliProcess.h"
#include "UpdateLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace kx4::test {
namespace {

// 0x3C000 is 245760 bytes (240 KiB); the image and each device's flash are compared over only this
// many leading bytes.
constexpr int kProgrammedBytes = 0x3C000;  // the top 16 KiB stay with the R/W's own boot code

// The advice line that precedes the re-write command in a failed write's log; the NG reader's
// check and the killed-in-the-write case both expect it.
const QString kAdvicePowerCycle = QStringLiteral("R/Wの電源を入れ直してください。");

QStringList FileLines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // A file ending in '\n' splits into one trailing empty element, which is dropped: "keep me\n"
    // gives {"keep me"}, while an empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QJsonObject ReadReport(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // Unparsable or unreadable content yields an empty object, whose values then read as null, 0
    // or false, so the checks fail on the field rather than crashing.
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::map<QString, QJsonObject> TargetsByName(const QJsonObject& report)
{
    std::map<QString, QJsonObject> byName;
    for (const auto& value : report.value("targets").toArray()) {
        // Entries are keyed by "name"; a repeated name keeps only the last entry, which is why the
        // tests give every target a distinct name and check the map's size.
        byName[value.toObject().value("name").toString()] = value.toObject();
    }
    return byName;
}

QString WriteTargets(const QTemporaryDir& dir, const QStringList& lines)
{
    QFile file(dir.filePath("targets.txt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines are joined with '\n' and closed by one more, so the last target line is complete; each
    // call rewrites the same dir/targets.txt.
    file.write(lines.join('\n').toUtf8() + '\n');
    // The QFile closes when the function returns, so the content is flushed before the caller
    // hands the path to the tool.
    return file.fileName();
}

// A TCP port on `address` that nobody listens on.
quint16 ClosedPort(const QString& address)
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress(address), 0));
    // Listening on port 0 makes the system pick a free port; the probe closes when it goes out of
    // scope, so the returned port has no listener afterwards.
    return probe.serverPort();
}

TEST(FleetEndToEnd, EightReadersFourAtATime)
{
    // One configuration port for the site; every device server on an address of its own.
    auto first = StartDevice("127.0.0.10", 9600);
    // Every other device is started with this port as its third argument, so all seven share one
    // UDP configuration port while each has its own address and TCP port.
    const quint16 udp = first->udpPort();
    // One expected verdict per simulated reader; result is the value the report's "result" must
    // hold for it ("OK", "NG" or "skipped").
    struct Reader {
        const char* name;
        std::unique_ptr<kx4sim::SimulatedDevice> device;
        const char* result;
    };
    std::vector<Reader> readers;
    // The first device is moved into the vector, so from here on it is reached only through
    // readers[0].
    readers.push_back({"r10-9600", std::move(first), "OK"});
    readers.push_back({"r11-19200", StartDevice("127.0.0.11", 19200, udp), "OK"});
    readers.push_back({"r12-38400", StartDevice("127.0.0.12", 38400, udp), "OK"});
    readers.push_back({"r13-115200", StartDevice("127.0.0.13", 115200, udp), "OK"});
    readers.push_back({"r14-refuses-erase", StartDevice("127.0.0.14", 19200, udp), "NG"});
    readers.push_back(
        {"r16-current",
         StartDevice("127.0.0.16", 38400, udp, [](kx4sim::DeviceConfig& c) { c.romVersion = "N468-2.00"; }),
         "skipped"});
    readers.push_back({"r17-9600", StartDevice("127.0.0.17", 9600, udp), "OK"});
    // Index 4 is r14-refuses-erase: its fault settings make it refuse one boot command, which the
    // checks below see as an NG at the erase step.
    readers[4].device->faults().update([](kx4sim::FaultSettings& f) { f.refuseBootCommand[0x59] = 0x51; });

    QTemporaryDir dir;
    // Nothing answers on 127.0.0.15 at all; it comes first, so its time-outs overlap the others.
    QStringList lines{QStringLiteral("# site test, eight R/Ws"),
                      QStringLiteral("127.0.0.15:%1 r15-silent").arg(ClosedPort("127.0.0.15"))};
    for (const Reader& reader : readers) {
        lines << QStringLiteral("%1:%2 %3")
                     .arg(reader.device->config().address.toString())
                     .arg(reader.device->tcpPort())
                     .arg(QString::fromLatin1(reader.name));
    }
    const QString logs = dir.filePath("logs");
    const QString reportPath = dir.filePath("report.json");
    // Eight targets with --jobs 4 means four children at most at once; the skip version matches
    // r16's ROM version, and --res-wait 50 reappears in the NG reader's re-write advice.
    const CliResult run = RunCliProcess({"fleet", "--targets", WriteTargets(dir, lines), "--jobs", "4", "--udp-port",
                                         QString::number(udp), "--res-wait", "50", "--skip-if-version", "N468-2.00",
                                         "--log-dir", logs, "--report", reportPath});

    // One NG and one not found make the fleet's exit code 1; the OK and skipped targets alone
    // would not.
    EXPECT_EQ(run.exitCode, 1) << "not every target ended OK or skipped";
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    // The report.
    const QJsonObject report = ReadReport(reportPath);
    EXPECT_EQ(report.value("exitCode").toInt(), 1);
    EXPECT_EQ(report.value("jobs").toInt(), 4);
    EXPECT_FALSE(report.value("interrupted").toBool());
    EXPECT_TRUE(report.value("complete").toBool());
    // Six written: five readers updated OK, plus r14, which got as far as its erase; the skipped
    // and the silent target never wrote.
    EXPECT_EQ(report.value("written").toInt(), 6) << "five OK and the one NG at its erase";
    EXPECT_FALSE(report.value("toolVersion").toString().isEmpty());
    EXPECT_EQ(report.value("imageSource").toString(), "built-in");
    const QString crc = report.value("imageCrc").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{4}$").match(crc).hasMatch()) << crc.toStdString();
    // The counts add up to the eight targets: 5 OK + 1 NG + 1 not found + 1 skipped.
    EXPECT_EQ(report.value("counts").toObject(), (QJsonObject{{"OK", 5}, {"NG", 1}, {"not found", 1}, {"skipped", 1}}));
    auto byName = TargetsByName(report);
    ASSERT_EQ(byName.size(), 8U);
    const QJsonObject silent = byName["r15-silent"];
    EXPECT_EQ(silent.value("result").toString(), "not found");
    EXPECT_EQ(silent.value("failingStep").toString(), "detect");
    // The silent target's exit code 2 matches the foot its log ends with, LogFoot("not found", 2),
    // checked further down.
    EXPECT_EQ(silent.value("exitCode").toInt(), 2);
    EXPECT_EQ(silent.value("settings").toString(), "not attempted");
    EXPECT_EQ(silent.value("state").toString(), "ended");

    // The built-in image is cut to the programmed region so it can be compared byte for byte with
    // each device's flash.
    const QByteArray image = FirmwareImageBytes().left(kProgrammedBytes);
    for (const Reader& reader : readers) {
        const QString name = QString::fromLatin1(reader.name);
        SCOPED_TRACE(reader.name);
        const QJsonObject target = byName[name];
        EXPECT_EQ(target.value("result").toString(), QString::fromLatin1(reader.result));
        const kx4sim::Snapshot after = reader.device->snapshot();
        const LogFileRecord record = ReadLogFile(QDir(logs).filePath(name + ".log"));
        const QStringList& log = record.lines;
        EXPECT_TRUE(record.unstamped.isEmpty()) << record.unstamped.join('\n').toStdString();
        // The head: the tool, the child's command and target, the image it wrote.
        EXPECT_EQ(record.head,
                  (QStringList{"kx4update-cli " + report.value("toolVersion").toString(),
                               "update " + target.value("target").toString(), "image: built-in, CRC " + crc}));
        // A named target's log is log-dir/<name>.log, and the report records that full path.
        EXPECT_EQ(target.value("log").toString(), QDir(logs).filePath(name + ".log"));
        EXPECT_TRUE(target.value("oldFirmware").isNull());
        EXPECT_EQ(target.value("state").toString(), "ended");
        if (QString::fromLatin1(reader.result) == "OK") {
            EXPECT_EQ(after.flash.left(kProgrammedBytes), image) << "the flash equals the image";
            EXPECT_EQ(target.value("romVersionBefore").toString(), "N468-1.00");
            EXPECT_EQ(target.value("romVersionAfter").toString(), "N468-2.00");
            EXPECT_TRUE(target.value("failingStep").isNull());
            // An OK child's log holds exactly the lines an update prints, then the foot with
            // result OK and exit code 0.
            EXPECT_EQ(log, kUpdatedLog + QStringList{LogFoot("OK", 0)}) << "exactly the lines of update's stdout";
            EXPECT_EQ(target.value("settings").toString(), "restored");
            EXPECT_TRUE(after.eepromSettingsKept);
            // Several children at once: each bound a free port of its own.
            const QList<quint16> ports = UdpRequestPorts(*reader.device);
            EXPECT_FALSE(ports.isEmpty());
            // The shared configuration port is held by the simulator, so a child that shows up
            // with it would mean the children did not bind ports of their own.
            EXPECT_FALSE(ports.contains(udp));
        } else if (QString::fromLatin1(reader.result) == "NG") {
            EXPECT_EQ(target.value("failingStep").toString(), "erase");
            EXPECT_EQ(target.value("failureCode").toInt(), 2);
            // The refused erase left the flash unwritten, so it cannot equal the image.
            EXPECT_NE(after.flash.left(kProgrammedBytes), image);
            // ASSERT first: mid(size - 5) below needs at least five lines to compare the tail.
            ASSERT_GE(log.size(), 5);
            // The command line's advice, with the command that re-writes this R/W.
            EXPECT_EQ(
                log.mid(log.size() - 5),
                (QStringList{QStringLiteral("アップデートに失敗しました。"), "", kAdvicePowerCycle,
                             // Complete as the child ran: the fleet's options and the child's own local port.
                             QStringLiteral("再書き込みするには: kx4update-cli update --rewrite --host %1 --port %2 "
                                            "--res-wait 50 --udp-port %3 --udp-local-port 0")
                                 .arg(target.value("address").toString())
                                 .arg(target.value("port").toInt())
                                 .arg(udp),
                             LogFoot("NG", 1)}));
        } else {
            // A skipped reader was read before the skip; its version is the one named on
            // --skip-if-version.
            EXPECT_EQ(target.value("romVersionBefore").toString(), "N468-2.00");
            EXPECT_EQ(after.counters.bootEntries, 0) << "nothing written";
            EXPECT_EQ(log.mid(log.size() - 2),
                      (QStringList{"SKIP: ROM Version N468-2.00 is current, nothing written", LogFoot("skipped", 0)}));
            EXPECT_EQ(target.value("settings").toString(), "not attempted");
        }
    }
    // The silent one's log: its log lines and its message box in the order they came.
    const QStringList silentLog = ReadLogFile(QDir(logs).filePath("r15-silent.log")).lines;
    // The last four lines are checked one by one; the guard keeps mid(size - 4) within the log.
    ASSERT_GE(silentLog.size(), 4);
    const QStringList silentEnd = silentLog.mid(silentLog.size() - 4);
    EXPECT_EQ(silentEnd[0], QStringLiteral("R/Wの接続を確認してください。")) << silentLog.join('\n').toStdString();
    // Nothing listens on its TCP port: the error line names the socket's reason.
    EXPECT_TRUE(silentEnd[1].startsWith(QStringLiteral("エラー: R/Wモジュールが見つかりませんでした。（")))
        << silentEnd[1].toStdString();
    EXPECT_TRUE(silentEnd[1].endsWith(QStringLiteral(" に接続できません: connection refused）")))
        << silentEnd[1].toStdString();
    EXPECT_EQ(silentEnd.mid(2), (QStringList{"", LogFoot("not found", 2)}));

    // stdout: one completion line per target (no terminal), then the summary.
    EXPECT_EQ(run.out.filter(QRegularExpression("^\\[\\d/8\\] ")).size(), 8);
    EXPECT_TRUE(run.out.contains("8 targets: 5 OK, 1 NG, 1 not found, 1 skipped"));
    // The summary row's columns: address:port, name, result, failing step, ROM version before,
    // then "-" where no version after was read.
    EXPECT_EQ(
        run.out.filter(QRegularExpression("^127\\.0\\.0\\.14:\\d+ +r14-refuses-erase +NG +erase +N468-1\\.00 +- "))
            .size(),
        1);
    // A skipped row has "-" as its failing step and shows the version it already had.
    EXPECT_EQ(
        run.out.filter(QRegularExpression("^127\\.0\\.0\\.16:\\d+ +r16-current +skipped +- +N468-2\\.00 ")).size(), 1);
    // The report path is the last line on stdout, after the summary.
    EXPECT_EQ(run.out.last(), "report: " + reportPath);
}

TEST(FleetEndToEnd, OneAtATimeAsksFromTheConfigurationPortOrAFreeOneAndLogsGoToADatedFolder)
{
    auto device = StartDevice("127.0.0.24", 19200);
    QTemporaryDir dir;
    // One unnamed target and no --log-dir: the logs are looked for under dir/kx4update-logs, the
    // folder dir.path() is handed to the run for.
    const CliResult run = RunCliProcess(
        {"fleet", "--targets", WriteTargets(dir, {QStringLiteral("127.0.0.24:%1").arg(device->tcpPort())}), "--jobs",
         "1", "--udp-port", QString::number(device->udpPort()), "--res-wait", "50"},
        {}, 120000, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<quint16> ports = UdpRequestPorts(*device);
    EXPECT_FALSE(ports.isEmpty());
    for (const quint16 port : ports) {
        // The child tries the configuration port itself, never shared; the simulator on
        // this host holds it, so a free port serves.
        EXPECT_NE(port, 0);
        // Neither 0 nor the simulator's own UDP port: the child had to fall back to a free local
        // port it bound itself.
        EXPECT_NE(port, device->udpPort());
    }
    const QStringList dated = QDir(dir.filePath("kx4update-logs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(dated.size(), 1);
    // Exactly one run folder, named by eight digits, a dash and six digits.
    EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{6}$").match(dated.first()).hasMatch()) << dated.first().toStdString();
    // An unnamed target's log is named after its address and TCP port, joined by an underscore.
    const QString log = QStringLiteral("kx4update-logs/%1/127.0.0.24_%2.log").arg(dated.first()).arg(device->tcpPort());
    EXPECT_EQ(ReadLogFile(dir.filePath(log)).lines, kUpdatedLog + QStringList{LogFoot("OK", 0)});
    EXPECT_TRUE(run.out.contains("1 target: 1 OK"));
}

TEST(FleetEndToEnd, CtrlCStopsEveryChildAndSaysWhichWereInterrupted)
{
    // Real serial timing: the write takes seconds, so the interrupt meets both children in it.
    const auto realTiming = [](kx4sim::DeviceConfig& c) { c.realTiming = true; };
    auto a = StartDevice("127.0.0.18", 19200, 0, realTiming);
    auto b = StartDevice("127.0.0.19", 19200, a->udpPort(), realTiming);
    QTemporaryDir dir;
    const QString targets =
        WriteTargets(dir, {QStringLiteral("127.0.0.18:%1 a").arg(a->tcpPort()),
                           QStringLiteral("127.0.0.19:%1 b").arg(b->tcpPort()), "127.0.0.20:10777 c"});
    const QString reportPath = dir.filePath("report.json");
    const CliResult run =
        RunCliProcess({"fleet", "--targets", targets, "--jobs", "2", "--udp-port", QString::number(a->udpPort()),
                       "--res-wait", "50", "--log-dir", dir.filePath("logs"), "--report", reportPath},
                      [&](QProcess& process) {
                          // Waits at most 1200 × 50 ms = 60 s until both devices have taken at
                          // least ten programmed units, so the SIGINT sent to the fleet alone
                          // lands in the middle of both writes.
                          for (int i = 0; i < 1200 && (a->snapshot().counters.programmedUnits < 10 ||
                                                       b->snapshot().counters.programmedUnits < 10);
                               ++i) {
                              QThread::msleep(50);
                          }
                          ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                      });

    // An interrupted fleet exits with 1 even though no child reached a verdict of NG.
    EXPECT_EQ(run.exitCode, 1);
    // The stderr line names the targets stopped mid-run and those never started, in the targets
    // file's order.
    EXPECT_TRUE(run.err.endsWith("kx4update-cli: interrupted; stopped: a, b; not started: c\n"))
        << run.err.toStdString();
    const QJsonObject report = ReadReport(reportPath);
    EXPECT_TRUE(report.value("interrupted").toBool());
    auto byName = TargetsByName(report);
    for (const QString name : {"a", "b"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(byName[name].value("result").toString(), "interrupted");
        // failureCode 5 is the code a stop gives, as distinct from a write-step failure.
        EXPECT_EQ(byName[name].value("failureCode").toInt(), 5) << "a stop's code, not the write step's";
        EXPECT_TRUE(byName[name].value("stopRequested").toBool());
        // 130 is the conventional 128 + 2 for SIGINT, here returned by the child itself after its
        // closing steps.
        EXPECT_EQ(byName[name].value("exitCode").toInt(), 130)
            << "the child ended by itself, through its closing steps";
        const QStringList log = ReadLogFile(dir.filePath("logs/" + name + ".log")).lines;
        EXPECT_TRUE(log.contains(QStringLiteral("アップデートに失敗しました。")));
        ASSERT_GE(log.size(), 2);
        // The child's log ends with its own interrupted line and a foot carrying the same 130.
        EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"kx4update-cli: interrupted", LogFoot("interrupted", 130)}));
    }
    EXPECT_EQ(byName["c"].value("result").toString(), "not started");
    EXPECT_EQ(byName["c"].value("state").toString(), "not started");
    EXPECT_EQ(byName["c"].value("settings").toString(), "not attempted");
    // A target that never started gets no log file at all.
    EXPECT_FALSE(QFile::exists(dir.filePath("logs/c.log")));
    EXPECT_LT(a->snapshot().counters.programmedUnits, 300) << "stopped before the write ended";
    EXPECT_TRUE(run.out.contains("3 targets: 2 interrupted, 1 not started"));
    // Where each R/W stands, and the command that brings it back.
    const int summary = static_cast<int>(run.out.indexOf("interrupted, where each R/W stands:"));
    ASSERT_GE(summary, 0) << run.out.join('\n').toStdString();
    // Complete as the fleet ran: its reset wait and configuration port.
    const QString fleetOptions = QStringLiteral(" --res-wait 50 --udp-port %1").arg(a->udpPort());
    // Builds the expected line for a target stopped during its write: its address, port and name,
    // the re-write command, and the fleet's own options appended.
    const auto halfWritten = [&fleetOptions](const QString& address, quint16 port, const QString& name) {
        return QStringLiteral(
                   "  %1:%2 %3: half-written, waiting in its boot program; power-cycle it, then: "
                   "kx4update-cli update --rewrite --host %1 --port %2")
                   .arg(address)
                   .arg(port)
                   .arg(name) +
               fleetOptions;
    };
    // The three lines right after the heading, one per target in the targets file's order; c,
    // never touched, gets a plain update command without --rewrite.
    EXPECT_EQ(run.out.mid(summary + 1, 3),
              (QStringList{halfWritten("127.0.0.18", a->tcpPort(), "a"), halfWritten("127.0.0.19", b->tcpPort(), "b"),
                           "  127.0.0.20:10777 c: not touched; kx4update-cli update --host 127.0.0.20 --port 10777" +
                               fleetOptions}))
        << run.out.join('\n').toStdString();
}

TEST(FleetEndToEnd, TheTerminalsCtrlCReachesEachChildOnceAndTheFinishedUpdatesStayOk)
{
    // Slow EEPROM replies: both children are in the restore when the Ctrl-C comes.
    auto a = StartDevice("127.0.0.21", 19200);
    // b shares a's UDP port as its configuration port.
    auto b = StartDevice("127.0.0.22", 19200, a->udpPort());
    // A 300 ms delay on every EEPROM reply stretches the settings write-back, so both children are
    // still in it when the signal comes.
    for (auto* device : {a.get(), b.get()}) {
        device->faults().update([](kx4sim::FaultSettings& f) { f.eepromReplyDelay = std::chrono::milliseconds(300); });
    }
    QTemporaryDir dir;
    const QString targets = WriteTargets(dir, {QStringLiteral("127.0.0.21:%1 a").arg(a->tcpPort()),
                                               QStringLiteral("127.0.0.22:%1 b").arg(b->tcpPort())});
    const QString reportPath = dir.filePath("report.json");
    const CliResult run = RunCliProcess(
        {"fleet", "--targets", targets, "--jobs", "2", "--udp-port", QString::number(a->udpPort()), "--res-wait", "50",
         "--log-dir", dir.filePath("logs"), "--report", reportPath},
        [&](QProcess& process) {
            // Polls up to 60 s for the first EEPROM read on each device, the sign that both have
            // entered the restore.
            for (int i = 0;
                 i < 1200 && (a->snapshot().counters.eepromReads < 1 || b->snapshot().counters.eepromReads < 1); ++i) {
                QThread::msleep(50);
            }
            // The terminal sends SIGINT to the whole foreground process group.
            ::kill(-static_cast<pid_t>(process.processId()), SIGINT);
        },
        300000, QString(), true);

    // The run was cut short, though each R/W it had started finished: exit code 1, as for
    // any interrupted fleet, and the report and stderr say which it stopped.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith("kx4update-cli: interrupted; stopped: a, b\n")) << run.err.toStdString();
    const QJsonObject report = ReadReport(reportPath);
    EXPECT_TRUE(report.value("interrupted").toBool());
    EXPECT_EQ(report.value("exitCode").toInt(), 1);
    const auto byName = TargetsByName(report);
    for (const QString name : {"a", "b"}) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject target = byName.at(name);
        // Each child had finished its update before stopping, so its result stays OK even though
        // its exit code is 130.
        EXPECT_EQ(target.value("result").toString(), "OK");
        EXPECT_EQ(target.value("exitCode").toInt(), 130) << "ended by itself after its clean-up, not killed";
        EXPECT_TRUE(target.value("stopRequested").toBool());
        EXPECT_EQ(target.value("settings").toString(), "restored");
        EXPECT_TRUE(run.out.contains(
            QStringLiteral("  %1 %2: updated before it stopped").arg(target.value("target").toString(), name)))
            << run.out.join('\n').toStdString();
        const QStringList log = ReadLogFile(dir.filePath("logs/" + name + ".log")).lines;
        // Exactly one stop message per child: the signal from the terminal and any stop passed on
        // by the fleet must not both be acted on.
        EXPECT_EQ(
            log.count(QStringLiteral("kx4update-cli: finishing the write-back of the R/W's settings, then stopping")),
            1)
            << "one stop per child: " << log.join('\n').toStdString();
    }
    // Both devices end on the new version with their settings written back.
    for (auto* device : {a.get(), b.get()}) {
        EXPECT_TRUE(device->snapshot().eepromSettingsKept);
        EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
    }
}

// Neither --jobs nor --report: only the child's behaviour after the fleet dies is checked, through
// the device.
TEST(FleetEndToEnd, ChildrenStopCleanlyWhenTheFleetIsKilled)
{
    // Real serial timing: the write takes long enough for the kill to meet it.
    auto a = StartDevice("127.0.0.23", 19200, 0, [](kx4sim::DeviceConfig& c) { c.realTiming = true; });
    QTemporaryDir dir;
    const QString targets = WriteTargets(dir, {QStringLiteral("127.0.0.23:%1 a").arg(a->tcpPort())});
    RunCliProcess({"fleet", "--targets", targets, "--udp-port", QString::number(a->udpPort()), "--res-wait", "50",
                   "--log-dir", dir.filePath("logs")},
                  [&](QProcess& process) {
                      // Waits for the write to be under way, then kills only the fleet with
                      // SIGKILL; its child keeps running, orphaned.
                      for (int i = 0; i < 1200 && a->snapshot().counters.programmedUnits < 10; ++i) {
                          QThread::msleep(50);
                      }
                      ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                  });
    // The orphaned child takes the fleet's death as a stop: it leaves the link well
    // before the write would have ended.
    bool released = false;
    // Polls up to 60 s for the child to drop its TCP connection to the device.
    for (int i = 0; i < 1200 && !released; ++i) {
        QThread::msleep(50);
        released = !a->snapshot().clientConnected;
    }
    EXPECT_TRUE(released);
    const int units = a->snapshot().counters.programmedUnits;
    EXPECT_LT(units, 300) << "stopped, not written to the end";
    // A second later the programmed count must not have moved, so the child really stopped instead
    // of merely disconnecting.
    QThread::msleep(1000);
    EXPECT_EQ(a->snapshot().counters.programmedUnits, units) << "nothing more after the stop";
}

// A log file whose child has finished it: its last line is the foot. Waits for it (the
// children outlive a killed fleet) and returns its lines.
QStringList FinishedLog(const QString& path)
{
    // Polls up to 60 s for the foot line; on time-out it returns whatever the log holds, so the
    // following checks fail with the partial content on show.
    for (int i = 0; i < 1200; ++i) {
        const QStringList lines = ReadLogFile(path).lines;
        if (!lines.isEmpty() && lines.last().startsWith("kx4update-cli: result ")) {
            return lines;
        }
        QThread::msleep(50);
    }
    return ReadLogFile(path).lines;
}

// SIGKILL of the fleet, when `ready` says both R/Ws are where the case wants them: each
// child still finishes its own log, verdict and advice included, and the report the fleet
// wrote last lists both targets with the step each was in.
struct KilledFleetCase {
    const char* name;
    // Applied to both devices' configuration at start, such as turning on real serial timing.
    std::function<void(kx4sim::DeviceConfig&)> tweak;
    // Checked on each device's snapshot; the fleet is killed once it holds for both.
    std::function<bool(const kx4sim::Snapshot&)> ready;
    // The state the report leaves each target in: the last step its child announced (the
    // restart and the settings write-back follow the verification without a step of their own).
    const char* step;
    // Builds the expected tail of a child's log from that device's address and TCP port and the
    // shared UDP port.
    std::function<QStringList(const QString& address, quint16 port, quint16 udpPort)> logEnd;
};

TEST(FleetEndToEnd, AKilledFleetLeavesWholeLogsAndAReportOfEveryTarget)
{
    // Two moments for the kill: in the middle of the write, where the log ends in failure advice,
    // and during the settings write-back, where the update has already succeeded.
    const std::vector<KilledFleetCase> cases{
        {"in the write", [](kx4sim::DeviceConfig& c) { c.realTiming = true; },
         [](const kx4sim::Snapshot& s) { return s.counters.programmedUnits >= 10; }, "running: write",
         [](const QString& address, quint16 port, quint16 udpPort) {
             return QStringList{QStringLiteral("アップデートに失敗しました。"),
                                "",
                                kAdvicePowerCycle,
                                QStringLiteral("再書き込みするには: kx4update-cli update --rewrite --host %1 --port %2 "
                                               "--res-wait 50 --udp-port %3 --udp-local-port 0")
                                    .arg(address)
                                    .arg(port)
                                    .arg(udpPort),
                                "kx4update-cli: interrupted",
                                LogFoot("interrupted", 130)};
         }},
        {"in the settings write-back", [](kx4sim::DeviceConfig&) {},
         [](const kx4sim::Snapshot& s) { return s.counters.eepromReads >= 1; }, "running: verify",
         [](const QString&, quint16, quint16) {
             // Killed after the update had succeeded, the child still ends with result OK, though
             // with exit code 130 from the stop.
             return QStringList{QStringLiteral("アップデートが正常に終了しました。"), "",
                                "kx4update-cli: stopped after the update had finished OK", LogFoot("OK", 130)};
         }},
    };
    for (const KilledFleetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh devices for each case on the same two addresses; the previous case's devices are
        // destroyed at the end of its loop iteration.
        auto a = StartDevice("127.0.9.1", 19200, 0, c.tweak);
        auto b = StartDevice("127.0.9.2", 19200, a->udpPort(), c.tweak);
        // The slow EEPROM replies apply in both cases; in the second they hold the children in the
        // write-back long enough for the kill to land there.
        for (auto* device : {a.get(), b.get()}) {
            device->faults().update(
                [](kx4sim::FaultSettings& f) { f.eepromReplyDelay = std::chrono::milliseconds(300); });
        }
        QTemporaryDir dir;
        const QString targets = WriteTargets(dir, {QStringLiteral("127.0.9.1:%1 a").arg(a->tcpPort()),
                                                   QStringLiteral("127.0.9.2:%1 b").arg(b->tcpPort())});
        const QString reportPath = dir.filePath("report.json");
        RunCliProcess({"fleet", "--targets", targets, "--jobs", "2", "--udp-port", QString::number(a->udpPort()),
                       "--res-wait", "50", "--log-dir", dir.filePath("logs"), "--report", reportPath},
                      [&](QProcess& process) {
                          // Polls up to 60 s for both devices to reach the case's point, then
                          // kills the fleet alone.
                          for (int i = 0; i < 1200 && !(c.ready(a->snapshot()) && c.ready(b->snapshot())); ++i) {
                              QThread::msleep(50);
                          }
                          ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                      });

        for (const auto& [name, device] :
             {std::pair{QStringLiteral("a"), a.get()}, std::pair{QStringLiteral("b"), b.get()}}) {
            SCOPED_TRACE(name.toStdString());
            // The children outlive the fleet, so their logs are read only once each carries its
            // foot.
            const QStringList log = FinishedLog(dir.filePath("logs/" + name + ".log"));
            // Both devices take a's UDP port, because b was started sharing it.
            const QStringList end = c.logEnd(device->config().address.toString(), device->tcpPort(), a->udpPort());
            ASSERT_GE(log.size(), end.size()) << log.join('\n').toStdString();
            EXPECT_EQ(log.mid(log.size() - end.size()), end) << log.join('\n').toStdString();
        }
        const QJsonObject report = ReadReport(reportPath);
        // The fleet died before completing the report: it is not marked complete, has no exit code
        // or finish field, and no target has a result.
        EXPECT_FALSE(report.value("complete").toBool());
        EXPECT_TRUE(report.value("exitCode").isNull());
        EXPECT_TRUE(report.value("finished").isNull());
        const auto byName = TargetsByName(report);
        ASSERT_EQ(byName.size(), 2U);
        for (const auto& [name, target] : byName) {
            SCOPED_TRACE(name.toStdString());
            // Each target stays in the last step its child announced, identical for both targets
            // in a case.
            EXPECT_EQ(target.value("state").toString(), QString::fromLatin1(c.step));
            EXPECT_TRUE(target.value("result").isNull());
            EXPECT_EQ(target.value("log").toString(), dir.filePath("logs/" + name + ".log"));
        }
        QDir reportDir(dir.path());
        // The *.json* pattern also matches any name that extends report.json, so a leftover file
        // written beside the report would show up here.
        EXPECT_EQ(reportDir.entryList({"*.json*"}, QDir::Files), QStringList{"report.json"})
            << "no temporary file left beside it";
    }
}

// The processes whose parent is PID, from /proc.
QList<pid_t> ChildProcesses(pid_t pid)
{
    QList<pid_t> children;
    // Scans every numeric entry of /proc; non-numeric names and processes that vanish before their
    // stat file opens are skipped.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t candidate = static_cast<pid_t>(entry.toInt(&number));
        if (!number) {
            continue;
        }
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "PID (NAME) STATE PPID ...": the name may hold blanks, so read after its ")".
        const QByteArray line = stat.readAll();
        // For "123 (a b) S 45 …" the text after ") " is "S 45 …", so fields[0] is the state and
        // fields[1] the parent's PID.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A line too short to hold a parent PID is not counted.
        if (fields.size() > 1 && fields.at(1).toInt() == pid) {
            children << candidate;
        }
    }
    return children;
}

TEST(FleetEndToEnd, ACtrlCWhileTheChildrenAreStillLoadingStopsEachOfThemCleanly)
{
    // Sixteen children started at once: the stop comes as soon as they exist, while most
    // of them are still loading the program. Each one takes it as a stop all the same.
    constexpr int kReaders = 16;
    std::vector<std::unique_ptr<kx4sim::SimulatedDevice>> devices;
    QStringList lines;
    for (int i = 0; i < kReaders; ++i) {
        const QString address = QStringLiteral("127.0.31.%1").arg(i + 1);
        // The first device picks its own UDP port; the other fifteen share that one.
        devices.push_back(StartDevice(address, 19200, i == 0 ? 0 : devices.front()->udpPort()));
        lines << QStringLiteral("%1:%2 r%3").arg(address).arg(devices.back()->tcpPort()).arg(i + 1);
    }
    QTemporaryDir dir;
    const QString targets = WriteTargets(dir, lines);
    const QString reportPath = dir.filePath("report.json");
    const CliResult run = RunCliProcess(
        {"fleet", "--targets", targets, "--jobs", QString::number(kReaders), "--udp-port",
         QString::number(devices.front()->udpPort()), "--res-wait", "50", "--log-dir", dir.filePath("logs"), "--report",
         reportPath},
        [&](QProcess& process) {
            const auto fleet = static_cast<pid_t>(process.processId());
            // Polls every 0.5 ms, up to 60000 times, until all sixteen children exist, so the
            // signal arrives while most are still starting up.
            for (int i = 0; i < 60000 && ChildProcesses(fleet).size() < kReaders; ++i) {
                QThread::usleep(500);
            }
            ::kill(-fleet, SIGINT);
        },
        300000, QString(), true);

    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QJsonObject report = ReadReport(reportPath);
    EXPECT_TRUE(report.value("interrupted").toBool());
    const QJsonArray listed = report.value("targets").toArray();
    // The loop pairs the report's entry i with device i and log r(i+1), so it relies on the report
    // listing targets in the targets file's order.
    ASSERT_EQ(listed.size(), kReaders);
    for (int i = 0; i < kReaders; ++i) {
        const QJsonObject target = listed.at(i).toObject();
        SCOPED_TRACE(target.value("name").toString().toStdString());
        // Stopped by itself, through its closing steps: never "crashed" by the signal's default action.
        EXPECT_EQ(target.value("exitCode").toInt(), 130);
        EXPECT_EQ(target.value("result").toString(), "interrupted");
        EXPECT_EQ(target.value("settings").toString(), "not attempted");
        EXPECT_TRUE(target.value("stopRequested").toBool());
        const QStringList log = ReadLogFile(dir.filePath("logs/r" + QString::number(i + 1) + ".log")).lines;
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), LogFoot("interrupted", 130));
        const kx4sim::Snapshot device = devices.at(static_cast<std::size_t>(i))->snapshot();
        // Stopped before any work: still on the old version, never entered its boot program,
        // settings kept.
        EXPECT_EQ(device.romVersion, "N468-1.00");
        EXPECT_EQ(device.counters.bootEntries, 0) << "nothing written";
        EXPECT_TRUE(device.eepromSettingsKept);
    }
}

TEST(FleetEndToEnd, AChildKilledInTheWriteIsNgWithItsLogFinishedByTheFleet)
{
    auto a = StartDevice("127.0.9.7", 19200, 0, [](kx4sim::DeviceConfig& c) { c.realTiming = true; });
    QTemporaryDir dir;
    const QString targets = WriteTargets(dir, {QStringLiteral("127.0.9.7:%1 a").arg(a->tcpPort())});
    const QString reportPath = dir.filePath("report.json");
    // Set when at least one of the fleet's children was actually killed; without it the checks
    // below would prove nothing.
    bool killed = false;
    const CliResult run =
        RunCliProcess({"fleet", "--targets", targets, "--udp-port", QString::number(a->udpPort()), "--res-wait", "50",
                       "--log-dir", dir.filePath("logs"), "--report", reportPath},
                      [&](QProcess& process) {
                          // Waits up to 60 s for the write to be under way before killing the
                          // child.
                          for (int i = 0; i < 1200 && a->snapshot().counters.programmedUnits < 10; ++i) {
                              QThread::msleep(50);
                          }
                          for (const pid_t child : ChildProcesses(static_cast<pid_t>(process.processId()))) {
                              // The kill is written first so that it runs for every child; "killed
                              // || …" would skip every later kill once one had succeeded.
                              killed = ::kill(child, SIGKILL) == 0 || killed;
                          }
                      });
    ASSERT_TRUE(killed);
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject target = TargetsByName(ReadReport(reportPath)).at("a");
    EXPECT_EQ(target.value("result").toString(), "NG");
    // A child that vanished without a verdict is NG with "crashed" as its step, and whether its
    // settings were restored is recorded as unknown.
    EXPECT_EQ(target.value("failingStep").toString(), "crashed");
    EXPECT_EQ(target.value("settings").toString(), "unknown");
    EXPECT_EQ(target.value("state").toString(), "ended");
    const LogFileRecord log = ReadLogFile(dir.filePath("logs/a.log"));
    EXPECT_TRUE(log.unstamped.isEmpty()) << log.unstamped.join('\n').toStdString();
    ASSERT_GE(log.lines.size(), 2);
    // The log ends on the child's last line, the erase result, followed by the line the fleet
    // itself appended.
    EXPECT_EQ(
        log.lines.mid(log.lines.size() - 2),
        (QStringList{QStringLiteral("イレース   : OK"), "kx4update-cli: the child ended without a result (crashed)"}))
        << "the child's lines up to its death, then the fleet's";
}

TEST(FleetEndToEnd, NotRestoredSettingsAreShownAndLogsAndTheReportNeverFollowLinks)
{
    auto silent = StartDevice("127.0.0.24", 19200);
    // After the restart the device stops answering, so the child can neither read the version nor
    // write the settings back.
    silent->faults().update([](kx4sim::FaultSettings& f) { f.silentAfterRestart = true; });
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    QFile victim(dir.filePath("victim.txt"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep me\n");
    victim.close();
    // Planted links: one to an existing file, one dangling out of the folder.
    ASSERT_TRUE(QFile::link(victim.fileName(), logs + "/a.log"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside.txt"), logs + "/b.log"));
    const QString targets = WriteTargets(dir, {QStringLiteral("127.0.0.24:%1 a").arg(silent->tcpPort()),
                                               QStringLiteral("127.0.0.25:%1 b").arg(ClosedPort("127.0.0.25"))});
    // The report's path a link to a file too: the report replaces the link.
    const QString reportPath = dir.filePath("report.json");
    QFile reportVictim(dir.filePath("report-victim.json"));
    ASSERT_TRUE(reportVictim.open(QIODevice::WriteOnly));
    reportVictim.write("{\"keep\": true}\n");
    reportVictim.close();
    // The report's own path is a link to a file holding other JSON, which must survive unchanged.
    ASSERT_TRUE(QFile::link(reportVictim.fileName(), reportPath));
    const CliResult run =
        RunCliProcess({"fleet", "--targets", targets, "--udp-port", QString::number(silent->udpPort()), "--res-wait",
                       "50", "--log-dir", logs, "--report", reportPath});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("settings not restored:"))) << run.out.join('\n').toStdString();
    // The backup line for a names its address and port and tells the technician to run update
    // again.
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("  127.0.0.24:%1 a: no backup (EEPROM not re-initialised): run update again")
                             .arg(silent->tcpPort())));
    EXPECT_TRUE(std::any_of(run.out.begin(), run.out.end(), [](const QString& line) {
        return line.contains(QStringLiteral(" a: NG, settings not restored (at restart"));
    })) << run.out.join('\n').toStdString();
    const auto byName = TargetsByName(ReadReport(reportPath));
    EXPECT_EQ(byName.at("a").value("settings").toString(), "not restored");
    // No backup file is recorded for a.
    EXPECT_TRUE(byName.at("a").value("settingsBackup").isNull());
    EXPECT_EQ(byName.at("b").value("result").toString(), "not found");
    EXPECT_EQ(byName.at("b").value("settings").toString(), "not attempted");

    EXPECT_EQ(FileLines(victim.fileName()), QStringList{"keep me"});
    // Writing through the dangling link would have created outside.txt.
    EXPECT_FALSE(QFile::exists(dir.filePath("outside.txt")));
    EXPECT_FALSE(QFileInfo(reportPath).isSymLink());
    EXPECT_TRUE(QFileInfo(reportPath).isFile());
    // The report replaced its link: report.json is a regular file and the link's target still
    // holds its original text.
    EXPECT_EQ(FileLines(reportVictim.fileName()), QStringList{"{\"keep\": true}"});
    EXPECT_EQ(run.out.last(), "report: " + reportPath);
    for (const QString name : {"a", "b"}) {
        const QFileInfo log(logs + "/" + name + ".log");
        EXPECT_FALSE(log.isSymLink()) << name.toStdString();
        EXPECT_TRUE(log.isFile()) << name.toStdString();
    }
    // a's log records the step that failed, the ROM version read after the restart.
    EXPECT_TRUE(ReadLogFile(logs + "/a.log").lines.contains("NG : Get ROM Version"));
}

}  // namespace
}  // namespace kx4::test
