// `update --json` and `detect --json` as a script or the fleet reads them: every stdout
// line a JSON object, the log lines as log events, the message boxes as message
// events, progress at most about ten a second, and one result event at the end.
// Also `--skip-if-version` and a refused targets file.
#include "CliProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kx4::test {
namespace {

// Only this many leading bytes of the simulator's flash are compared with the firmware image.
constexpr int kProgrammedBytes = 0x3C000;  // the top 16 KiB stay with the R/W's own boot code

// Builds the arguments from the device's own address and ports. No --udp-local-port is added here;
// the callers that need one append it.
QStringList Target(const kx4sim::SimulatedDevice& device, const QString& command)
{
    QStringList arguments{command,
                          "--host",
                          device.config().address.toString(),
                          "--port",
                          QString::number(device.tcpPort()),
                          "--udp-port",
                          QString::number(device.udpPort())};
    if (command == QStringLiteral("update")) {
        arguments << "--res-wait"
                  << "50";  // only the update pauses after the restart
    }
    return arguments;
}

// Keeps, in order, the events whose "event" field equals kind; an event without that field reads
// as an empty string.
QList<QJsonObject> EventsOf(const QList<QJsonObject>& events, const QString& kind)
{
    QList<QJsonObject> matching;
    for (const QJsonObject& event : events) {
        if (event.value("event").toString() == kind) {
            matching.append(event);
        }
    }
    return matching;
}

// Collects each event's "text" field in order; a missing field gives an empty string.
QStringList Texts(const QList<QJsonObject>& events)
{
    QStringList texts;
    for (const QJsonObject& event : events) {
        texts.append(event.value("text").toString());
    }
    return texts;
}

// A real-timing update with --json is checked for its log texts, the order of its steps, one
// closing result, throttled progress and the flash it leaves behind.
TEST(JsonEvents, AnUpdateWithRealTimingIsOneEventPerLineEndingInItsResult)
{
    auto device = StartDevice("127.0.0.5", 19200, 0, [](kx4sim::DeviceConfig& c) { c.realTiming = true; });
    const CliResult run = RunCliProcess(Target(*device, "update") << "--json"
                                                                  << "--udp-local-port"
                                                                  << "0");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With --json even the failure and message output goes to stdout as events, so stderr must
    // stay empty.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QList<QJsonObject> events = ParseEventLines(run.out);
    ASSERT_FALSE(events.isEmpty());

    // The log events are exactly the lines `update` prints without --json.
    EXPECT_EQ(Texts(EventsOf(events, "log")),
              (QStringList{"ROM Version : N468-1.00", "Find KX4 R/W ", "Module : N468     ", "", "",
                           QStringLiteral("書込設定   : OK"), QStringLiteral("ID照合     : OK"),
                           QStringLiteral("イレース   : OK"), QStringLiteral("ライト     : OK"),
                           QStringLiteral("ベリファイ : OK"), "FLASH DATA : OK", "", "ROM Verision : N468-2.00",
                           QStringLiteral("アップデートが正常に終了しました。"), ""}));
    QStringList steps;
    for (const QJsonObject& step : EventsOf(events, "step")) {
        steps.append(step.value("step").toString());
    }
    // Step events must come in exactly this order, once each.
    EXPECT_EQ(steps, (QStringList{"detect", "entry", "setup", "id-check", "erase", "write", "verify"}));

    // The result is the last line, and there is one.
    const QJsonObject& result = events.last();
    EXPECT_EQ(EventsOf(events, "result").size(), 1);
    EXPECT_EQ(result.value("event").toString(), "result");
    EXPECT_EQ(result.value("result").toString(), "OK");
    EXPECT_EQ(result.value("exitCode").toInt(), 0);
    EXPECT_EQ(result.value("failureCode").toInt(), 0);
    EXPECT_TRUE(result.value("failingStep").isNull());
    EXPECT_EQ(result.value("romVersionBefore").toString(), "N468-1.00");
    EXPECT_EQ(result.value("romVersionAfter").toString(), "N468-2.00");
    EXPECT_GT(result.value("durationMs").toInteger(), 0);

    // Progress: the write's 300 units would give several hundred changes in a few
    // seconds; at most about ten a second are sent, and the step's last value is.
    const QList<QJsonObject> progress = EventsOf(events, "progress");
    // times collects the ms of every progress event in order; lastWrite ends up holding the write
    // step's final progress event.
    QList<qint64> times;
    QJsonObject lastWrite;
    for (const QJsonObject& event : progress) {
        times.append(event.value("ms").toInteger());
        if (event.value("step").toString() == "write") {
            lastWrite = event;
        }
    }
    ASSERT_GE(progress.size(), 20) << "real timing: the write takes seconds";
    // A sliding window: for each progress event, count the events whose ms lies in [t, t + 1000).
    // For example, events at 0, 100, …, 1000 ms give 10 from the first one, since 1000 is
    // excluded. More than 12 fails.
    for (int first = 0; first < times.size(); ++first) {
        int inSecond = 0;
        for (int i = first; i < times.size() && times[i] < times[first] + 1000; ++i) {
            ++inSecond;
        }
        EXPECT_LE(inSecond, 12) << "from " << times[first] << " ms";
    }
    // The throttling must still pass on the step's final value, 100 percent at address FFFFBF00.
    EXPECT_EQ(lastWrite.value("percent").toInt(), 100);
    EXPECT_EQ(lastWrite.value("address").toString(), "FFFFBF00");

    const QByteArray flash = device->snapshot().flash.left(kProgrammedBytes);
    EXPECT_EQ(flash, FirmwareImageBytes().left(kProgrammedBytes));
}

// Table-driven: each case starts a fresh simulator, applies its fault if it has one, runs its
// command with --json, and checks the fields of the closing result event and the message events.
TEST(JsonEvents, ResultsOfDetectionAndFailedUpdates)
{
    const struct {
        const char* name;
        const char* command;
        // An empty function means no fault; the if (c.fault) below skips it.
        std::function<void(kx4sim::FaultSettings&)> fault;
        int exitCode;
        const char* result;
        const char* failingStep;  // nullptr: null
        int failureCode;
        const char* message;   // expected message box, or nullptr
        const char* settings;  // what became of the R/W's settings: every result names it
    } cases[] = {
        {"detect", "detect", {}, 0, "OK", nullptr, 0, nullptr, "not attempted"},
        {"refused model", "update", [](kx4sim::FaultSettings& f) { f.reportModelName = "N469     "; }, 2,
         "not supported", "detect", 0, "対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。",
         "not attempted"},
        {"refused erase", "update", [](kx4sim::FaultSettings& f) { f.refuseBootCommand[0x59] = 0x51; }, 1, "NG",
         "erase", 2, nullptr, "not attempted"},
        // The new firmware is in, the R/W never answers: its settings were never carried across.
        {"silent after restart", "update", [](kx4sim::FaultSettings& f) { f.silentAfterRestart = true; }, 1, "NG",
         "restart", 0, nullptr, "not restored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator for each case, so no fault or written firmware carries into the next
        // case.
        auto device = StartDevice("127.0.0.5", 19200);
        if (c.fault) {
            device->faults().update(c.fault);
        }
        const CliResult run = RunCliProcess(Target(*device, c.command) << "--json");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.isEmpty()) << "message boxes are events too: " << run.err.toStdString();
        const QList<QJsonObject> events = ParseEventLines(run.out);
        ASSERT_FALSE(events.isEmpty());
        const QJsonObject& result = events.last();
        EXPECT_EQ(result.value("event").toString(), "result");
        EXPECT_EQ(result.value("command").toString(), QString::fromLatin1(c.command));
        EXPECT_EQ(result.value("result").toString(), QString::fromLatin1(c.result));
        EXPECT_EQ(result.value("exitCode").toInt(), c.exitCode);
        EXPECT_EQ(result.value("failureCode").toInt(), c.failureCode);
        // A nullptr failingStep means the field must be JSON null rather than a string.
        if (c.failingStep == nullptr) {
            EXPECT_TRUE(result.value("failingStep").isNull());
        } else {
            EXPECT_EQ(result.value("failingStep").toString(), QString::fromLatin1(c.failingStep));
        }
        // Every case gets as far as reading the ROM version before it ends, so romVersionBefore is
        // always present.
        EXPECT_EQ(result.value("romVersionBefore").toString(), "N468-1.00");
        EXPECT_TRUE(result.value("romVersionAfter").isNull()) << "not read back";
        EXPECT_EQ(result.value("settings").toString(), QString::fromLatin1(c.settings));
        EXPECT_TRUE(result.value("settingsBackup").isNull()) << "the EEPROM was never re-initialised";
        EXPECT_FALSE(result.value("stopRequested").toBool());
        const QStringList messages = Texts(EventsOf(events, "message"));
        if (c.message != nullptr) {
            EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

// A R/W already at the skip version is run twice, first plain and then with --json, and both runs
// must leave it untouched.
TEST(SkipIfVersion, ARwAlreadyAtTheVersionIsLeftAlone)
{
    auto device = StartDevice("127.0.0.5", 19200);
    const CliResult run = RunCliProcess(Target(*device, "update") << "--skip-if-version"
                                                                  << "N468-1.00");
    EXPECT_EQ(run.exitCode, 0);
    // Output stops after the detection lines with the SKIP line and has no trailing empty line.
    EXPECT_EQ(run.out, (QStringList{"ROM Version : N468-1.00", "Find KX4 R/W ", "Module : N468     ", "",
                                    "SKIP: ROM Version N468-1.00 is current, nothing written"}));
    EXPECT_TRUE(run.err.isEmpty());
    // Zero boot entries, programmed units and EEPROM writes show that nothing was written.
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.counters.bootEntries, 0);
    EXPECT_EQ(after.counters.programmedUnits, 0);
    EXPECT_EQ(after.counters.eepromWrites, 0);

    // The same simulator again, now with --json; the result must be "skipped" with no version read
    // back.
    const CliResult json = RunCliProcess(Target(*device, "update") << "--skip-if-version"
                                                                   << "N468-1.00"
                                                                   << "--json");
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject result = ParseEventLines(json.out).last();
    EXPECT_EQ(result.value("result").toString(), "skipped");
    EXPECT_EQ(result.value("romVersionBefore").toString(), "N468-1.00");
    EXPECT_TRUE(result.value("romVersionAfter").isNull());
}

// When the skip version differs from the R/W's, the update runs through to the end and the
// simulator ends at N468-2.00.
TEST(SkipIfVersion, AnotherVersionIsUpdated)
{
    auto device = StartDevice("127.0.0.5", 19200);
    const CliResult run = RunCliProcess(Target(*device, "update") << "--skip-if-version"
                                                                  << "N468-2.00");
    EXPECT_EQ(run.exitCode, 0);
    // Only the last three stdout lines are compared, taken with mid(size - 3).
    EXPECT_EQ(run.out.mid(run.out.size() - 3),
              (QStringList{"ROM Verision : N468-2.00", QStringLiteral("アップデートが正常に終了しました。"), ""}));
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
}

TEST(FleetTargetsFile, ARefusedFileIsAUsageErrorBeforeAnythingRuns)
{
    QTemporaryDir dir;
    QFile targets(dir.filePath("site.txt"));
    ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
    targets.write("127.0.0.5:10777 a\n# comment\n127.0.0.5 b\n");
    targets.close();
    const QString logs = dir.filePath("logs");
    const CliResult run = RunCliProcess(
        {"fleet", "--targets", targets.fileName(), "--log-dir", logs, "--report", dir.filePath("r.json")});
    // Exit code 64 with nothing on stdout, no log directory and no report file.
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.err, QStringLiteral("kx4update-cli: %1:3: target 127.0.0.5:10777 is already listed on line 1\n")
                           .arg(targets.fileName()));
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QDir(logs).exists());
    EXPECT_FALSE(QFile::exists(dir.filePath("r.json")));
}

// A FIFO, /dev/zero and a 5 MiB file must each be refused with exit code 64 and the matching
// reason, and no log directory may be created.
TEST(FleetTargetsFile, WhatIsNotARegularFileIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("targets.fifo");
    // POSIX mkfifo with mode 0600; the test needs a system that has it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(dir.filePath("big.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 5 << 20 is 5 242 880 bytes, past the 4 MiB limit named in the expected message.
    ASSERT_TRUE(big.resize(5 << 20));  // past the cap, all NUL bytes
    big.close();
    const struct {
        QString path;
        QString why;
    } cases[] = {
        {fifo, "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {big.fileName(), "larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString logs = dir.filePath("logs");
        QElapsedTimer clock;
        clock.start();
        // A FIFO with no writer would block an open for ever, /dev/zero never ends.
        const CliResult run = RunCliProcess({"fleet", "--targets", c.path, "--log-dir", logs}, {}, 20000);
        // The time to refusal is stored as a gtest property on the test's record; it is recorded,
        // not asserted.
        RecordProperty("refusedAfterMs", static_cast<int>(clock.elapsed()));
        EXPECT_EQ(run.exitCode, 64);
        // arg(c.path, c.why) fills %1 with the path and %2 with the reason.
        EXPECT_EQ(run.err, QStringLiteral("kx4update-cli: %1: %2\n").arg(c.path, c.why));
        EXPECT_FALSE(QDir(logs).exists());
    }
}

}  // namespace
}  // namespace kx4::test
