// One run's typed result and its JSON form, written by the child and read by the fleet;
// and the fleet's runner taking a child's result line (or failing to) into its target.
#include "FleetRun.h"
#include "RunLogFile.h"
#include "RunResult.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace kx4 {
namespace {

// An update that ended OK with every field filled. Designated initializers must follow RunResult's
// declaration order, and any field left out keeps its default.
RunResult UpdateOk()
{
    return {.command = RunCommand::Update,
            .target = "127.0.0.2:10777",
            .result = RunVerdict::Ok,
            .exitCode = 0,
            .romVersionBefore = "N468-1.00",
            .romVersionAfter = "N468-2.00",
            .toolVersion = "3.1.0",
            .durationMs = 14230,
            .settings = SettingsRestoreState::Restored,
            .settingsBackup = "/b/KX4-settings_127.0.0.2_10777.txt",
            .oldFirmware = "/b/KX4-firmware_127.0.0.2.mot",
            .modelName = "N468",
            .readerSpeed = 38400,
            .imageSource = "built-in",
            .imageCrc = "6D1C"};
}

// A read-flash result. exitCode is left out, and the pinned bytes below show it as 0, so its
// default is 0.
RunResult ReadFlashOk()
{
    return {.command = RunCommand::ReadFlash,
            .target = "127.0.0.2:10777",
            .result = RunVerdict::Ok,
            .romVersionBefore = "N468-1.00",
            .romVersionAfter = "N468-1.00",
            .toolVersion = "3.1.0",
            .durationMs = 9000,
            .readFlash = true,
            .file = "/tmp/old.mot"};
}

// Every kind of result a child can end with comes back as it was written.
TEST(RunResultJson, EveryKindOfResultReadsBackAsWritten)
{
    // Takes the base result by value, so each case changes its own copy and the next call to
    // UpdateOk() builds it afresh.
    const auto with = [](RunResult result, auto change) {
        change(result);
        return result;
    };
    // Each case differs from its base only in the fields its change sets. A round trip that loses
    // or alters one of those fields therefore fails under that case's name alone.
    const std::vector<std::pair<const char*, RunResult>> cases{
        {"update OK", UpdateOk()},
        {"update NG in the erase", with(UpdateOk(),
                                        [](RunResult& r) {
                                            r.result = RunVerdict::Ng;
                                            r.exitCode = 1;
                                            r.failingStep = UpdateStep::Erase;
                                            r.failure = UpdateFailure::Erase;
                                            r.romVersionAfter.clear();
                                            r.settings = SettingsRestoreState::NotAttempted;
                                        })},
        {"written, settings not back", with(UpdateOk(),
                                            [](RunResult& r) {
                                                r.result = RunVerdict::Ng;
                                                r.exitCode = 1;
                                                r.failingStep = UpdateStep::Restart;
                                                r.settings = SettingsRestoreState::NotRestored;
                                            })},
        {"skipped", with(UpdateOk(),
                         [](RunResult& r) {
                             r.result = RunVerdict::Skipped;
                             r.romVersionAfter.clear();
                             r.settings = SettingsRestoreState::NotAttempted;
                         })},
        {"interrupted", with(UpdateOk(),
                             [](RunResult& r) {
                                 r.result = RunVerdict::Interrupted;
                                 r.exitCode = 130;
                                 r.failingStep = UpdateStep::Write;
                                 r.failure = UpdateFailure::Stopped;
                                 r.stopRequested = true;
                             })},
        {"in use", with(UpdateOk(),
                        [](RunResult& r) {
                            r.result = RunVerdict::InUse;
                            r.exitCode = 6;
                            r.failingStep = UpdateStep::Detect;
                            r.failure = UpdateFailure::InUse;
                            r.readerSpeed = 0;
                            r.modelName.clear();
                        })},
        {"detect found", with(UpdateOk(), [](RunResult& r) { r.command = RunCommand::Detect; })},
        {"detect not supported", with(UpdateOk(),
                                      [](RunResult& r) {
                                          r.command = RunCommand::Detect;
                                          r.result = RunVerdict::NotSupported;
                                          r.exitCode = 2;
                                          r.failingStep = UpdateStep::Detect;
                                          r.readerSpeed = 0;
                                      })},
        {"detect not found, nothing known",
         {.command = RunCommand::Detect,
          .target = "127.0.0.9:10777",
          .result = RunVerdict::NotFound,
          .exitCode = 2,
          .failingStep = UpdateStep::Detect,
          .toolVersion = "3.1.0"}},
        {"image", {.command = RunCommand::Image, .target = ":0", .toolVersion = "3.1.0"}},
        {"settings-restore", with(UpdateOk(), [](RunResult& r) { r.command = RunCommand::SettingsRestore; })},
        {"read-flash OK", ReadFlashOk()},
        {"read-flash NG, no file", with(ReadFlashOk(),
                                        [](RunResult& r) {
                                            r.result = RunVerdict::Ng;
                                            r.exitCode = 1;
                                            r.failingStep = UpdateStep::Read;
                                            r.file.clear();
                                        })},
        {"read-flash's file refused", with(ReadFlashOk(),
                                           [](RunResult& r) {
                                               r.result = RunVerdict::Ng;
                                               r.exitCode = 4;
                                               r.failingStep = UpdateStep::OutputFile;
                                               r.file.clear();
                                               r.romVersionBefore.clear();
                                               r.romVersionAfter.clear();
                                           })},
        // read-flash that never reached its command reports in the session's form.
        {"read-flash not found", with(UpdateOk(),
                                      [](RunResult& r) {
                                          r.command = RunCommand::ReadFlash;
                                          r.result = RunVerdict::NotFound;
                                          r.exitCode = 2;
                                          r.failingStep = UpdateStep::Detect;
                                      })},
    };
    for (const auto& [name, result] : cases) {
        SCOPED_TRACE(name);
        QJsonObject event = RunResultJson(result);
        event.insert("ms", 12);  // the stream adds its time; the reader takes no notice
        const std::optional<RunResult> read = ReadRunResult(event);
        ASSERT_TRUE(read.has_value());
        // Checks in both directions: the value read equals the one written, and writing it again
        // gives the same JSON. Nothing may be lost or added on either side.
        EXPECT_TRUE(*read == result);
        EXPECT_EQ(RunResultJson(*read), RunResultJson(result));
    }
}

// The bytes a child writes, field by field (the stream orders the keys by name).
TEST(RunResultJson, TheEventsBytesArePinned)
{
    // Compact output with keys in name order, as QJsonObject keeps them. An update with no failing
    // step writes "failingStep": null and "failureCode": 0.
    EXPECT_EQ(QJsonDocument(RunResultJson(UpdateOk())).toJson(QJsonDocument::Compact),
              R"({"command":"update","durationMs":14230,"event":"result","exitCode":0,"failingStep":null,)"
              R"("failureCode":0,"imageCrc":"6D1C","imageSource":"built-in","modelName":"N468",)"
              R"("oldFirmware":"/b/KX4-firmware_127.0.0.2.mot","readerSpeed":38400,"result":"OK",)"
              R"("romVersionAfter":"N468-2.00","romVersionBefore":"N468-1.00","settings":"restored",)"
              R"("settingsBackup":"/b/KX4-settings_127.0.0.2_10777.txt","stopRequested":false,)"
              R"("target":"127.0.0.2:10777","toolVersion":"3.1.0"})");
    // The read-flash form carries "file" but none of the update's settings, image, model, reader
    // speed or failureCode keys, so the set of keys written depends on the command.
    EXPECT_EQ(QJsonDocument(RunResultJson(ReadFlashOk())).toJson(QJsonDocument::Compact),
              R"({"command":"read-flash","durationMs":9000,"event":"result","exitCode":0,"failingStep":null,)"
              R"("file":"/tmp/old.mot","result":"OK","romVersionAfter":"N468-1.00","romVersionBefore":"N468-1.00",)"
              R"("stopRequested":false,"target":"127.0.0.2:10777","toolVersion":"3.1.0"})");
    // A device's control characters go out escaped, and read back as they went out.
    RunResult odd = UpdateOk();
    // A BEL character, U+0007, placed inside the model name.
    odd.modelName = QStringLiteral("N\u0007468");
    EXPECT_EQ(RunResultJson(odd).value("modelName").toString(), "N\\x07468");
    // The escaped text is what is read back: the reader does not turn the backslash sequence into
    // the character again.
    EXPECT_EQ(ReadRunResult(RunResultJson(odd))->modelName, "N\\x07468");
}

// A line that lacks a field or carries a value this program does not know is no
// result: the reader never guesses.
TEST(RunResultJson, AnIncompleteOrUnknownResultIsNoResult)
{
    // Both forms are checked key by key. Dropping any single key the writer produced, including
    // null-valued ones such as failingStep, makes the reader return no value.
    for (const RunResult& form : {UpdateOk(), ReadFlashOk()}) {
        const QJsonObject event = RunResultJson(form);
        for (const QString& key : event.keys()) {
            SCOPED_TRACE(key.toStdString());
            QJsonObject lacking = event;
            lacking.remove(key);
            EXPECT_FALSE(ReadRunResult(lacking).has_value());
        }
    }
    const QJsonObject event = RunResultJson(UpdateOk());
    // Each entry keeps the key but gives it a wrong value. These include an unknown name ("flash",
    // "maybe"), a different case ("ok" for "OK"), null where a value is needed, a number given as
    // text ("0", "38400", "2"), and failureCode values 7 and -1.
    const std::vector<std::pair<const char*, QJsonValue>> wrong{
        {"event", "log"},           {"command", "flash"},         {"result", "maybe"},      {"result", "ok"},
        {"result", QJsonValue()},   {"failingStep", "warp"},      {"failingStep", 3},       {"settings", "half"},
        {"settings", QJsonValue()}, {"failureCode", 7},           {"failureCode", -1},      {"failureCode", "2"},
        {"exitCode", "0"},          {"stopRequested", 0},         {"readerSpeed", "38400"}, {"romVersionBefore", 1},
        {"target", QJsonValue()},   {"durationMs", QJsonValue()},
    };
    for (const auto& [key, value] : wrong) {
        // Names the key and its JSON value in the failure message. The value is wrapped in an
        // object because QJsonDocument holds only an object or an array.
        SCOPED_TRACE(std::string(key) + " = " + QJsonDocument(QJsonObject{{"v", value}}).toJson().toStdString());
        QJsonObject changed = event;
        // insert replaces the key's existing value, so each case differs from a valid event in
        // that one key.
        changed.insert(QLatin1String(key), value);
        EXPECT_FALSE(ReadRunResult(changed).has_value());
    }
    EXPECT_FALSE(ReadRunResult(QJsonObject{}).has_value());
}

// The fleet's words for a child's result: OK is "found" in an inventory, "in use" is "busy".
TEST(RunResultJson, AChildsResultBecomesItsTargetsResult)
{
    // TakeChildResult fills a TargetRun from the child's RunResult. The inventory flag changes
    // only how OK reads ("found" instead of "OK"); InUse reads "busy" either way.
    const struct {
        RunVerdict verdict;
        bool inventory;
        const char* name;
    } cases[] = {
        {RunVerdict::Ok, false, "OK"},
        {RunVerdict::Ok, true, "found"},
        {RunVerdict::Ng, false, "NG"},
        {RunVerdict::NotFound, true, "not found"},
        {RunVerdict::NotSupported, false, "not supported"},
        {RunVerdict::Skipped, false, "skipped"},
        {RunVerdict::Interrupted, false, "interrupted"},
        {RunVerdict::InUse, false, "busy"},
        {RunVerdict::InUse, true, "busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TargetRun run;
        RunResult result = UpdateOk();
        result.result = c.verdict;
        TakeChildResult(run, result, c.inventory);
        EXPECT_EQ(TargetResultName(run.result), QString::fromLatin1(c.name));
        // The settings state and the version before are copied from the child's result whatever
        // its verdict. endedWithoutResult stays empty because a result was taken.
        EXPECT_EQ(run.settings, SettingsRestoreState::Restored);
        EXPECT_EQ(run.romBefore, "N468-1.00");
        EXPECT_TRUE(run.endedWithoutResult.isEmpty());
    }
}

// The runner below the front ends, with a shell as the child: what a child prints as
// its result line becomes its target's result, or, when it cannot be read, the target
// ends as a child that gave none (NG, its log saying why).
TEST(FleetRun, AChildsResultLineIsTakenOnlyWhenItCanBeRead)
{
    // Keeps every key of a good line but gives a result name the reader rejects.
    QJsonObject unknown = RunResultJson(UpdateOk());
    unknown.insert("result", "probably fine");
    QJsonObject lacking = RunResultJson(UpdateOk());
    lacking.remove("settings");
    const struct {
        const char* name;
        QJsonObject line;
        bool detectOnly;
        const char* result;
        const char* failingStep;
    } cases[] = {
        {"an update's OK", RunResultJson(UpdateOk()), false, "OK", ""},
        {"an inventory's OK", RunResultJson(UpdateOk()), true, "found", ""},
        {"an unknown result", unknown, false, "NG", "exit 0"},
        {"a result lacking its settings", lacking, false, "NG", "exit 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray line = QJsonDocument(c.line).toJson(QJsonDocument::Compact);
        // The child is /bin/sh. With -c, the word after the script becomes $0, so printf prints
        // the JSON line once, followed by a newline, as the child's whole output.
        FleetRunSetup setup;
        setup.program = QStringLiteral("/bin/sh");
        setup.childArguments = [&line](const FleetTarget&, const QString&) {
            return QStringList{"-c", "printf '%s\\n' \"$0\"", QString::fromUtf8(line)};
        };
        setup.logDir = dir.path();
        setup.detectOnly = c.detectOnly;
        setup.reportFile = dir.filePath("report.json");
        // One target named a; the runner's log for it is a.log in logDir, the file checked below.
        const FleetTargetList targets = ParseFleetTargets("127.0.0.2:10777 a\n", "t");
        FleetRun run(targets.targets, setup);
        QEventLoop loop;
        QObject::connect(&run, &FleetRun::AllDone, &loop, &QEventLoop::quit);
        // A run that never reports AllDone ends the loop after 30 s. The ASSERT below then fails
        // instead of the test hanging.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        run.Start();
        // Waits only when Start has not already finished the run; exec on a finished run would sit
        // until the 30 s timer fired.
        if (!run.Done()) {
            loop.exec();
        }
        ASSERT_TRUE(run.Done());
        const TargetRun& target = run.Runs().first();
        EXPECT_EQ(TargetResultName(target.result), QString::fromLatin1(c.result));
        EXPECT_EQ(FailingStepText(target), QString::fromLatin1(c.failingStep));
        // The shell exits 0 in every case. An unreadable line therefore still turns the target NG,
        // with "exit 0" as its failing step.
        EXPECT_EQ(target.exitCode, 0);
        QFile log(dir.filePath("a.log"));
        const bool noResult = QString::fromLatin1(c.result) == "NG";
        // The shell writes no log, so a.log exists exactly in the NG cases, where the runner
        // itself records why the target has no result.
        EXPECT_EQ(log.exists(), noResult) << "the child wrote no log; the runner adds why it has no result";
        if (noResult) {
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(log.readAll().endsWith(" kx4update-cli: the child ended without a result (exit 0)\n"));
        }
        // The report as the run left it, before it is completed.
        QFile report(dir.filePath("report.json"));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(report.readAll()).object();
        // The report still says it is not complete, and "counts" holds a single key, the target's
        // result name, with the count 1.
        EXPECT_FALSE(written.value("complete").toBool());
        EXPECT_EQ(written.value("counts").toObject(), (QJsonObject{{QString::fromLatin1(c.result), 1}}));
    }
}

}  // namespace
}  // namespace kx4
