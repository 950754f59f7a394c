// The pieces of many readers in one run that need no device: the targets file, the
// options a fleet hands on to its children, the result event and the summary.
#include "CliOptions.h"
#include "FleetReport.h"
#include "InterruptWatcher.h"
#include "JsonEvents.h"
#include "TargetsFile.h"
#include "TerminalSurfaces.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace kx4::cli {
namespace {

// A failing step as the summary names it: a step of the update, or how a child that
// gave no result ended ("crashed", "exit 3").
void SetFailingStep(TargetRun& run, const char* text)
{
    // A name that UpdateStepNamed knows becomes failingStep. Any other text, such as "crashed" or
    // "exit 3", is kept as endedWithoutResult.
    if (const std::optional<UpdateStep> step = UpdateStepNamed(QString::fromLatin1(text))) {
        run.failingStep = *step;
    } else {
        run.endedWithoutResult = QString::fromLatin1(text);
    }
}

// The settings as a child's result names them; none for "" (the child did not say).
std::optional<SettingsRestoreState> SettingsNamed(const char* text)
{
    // Tries each of the three states by its printed name and returns the first that equals the
    // text; text matching none of them gives nullopt.
    for (const SettingsRestoreState state :
         {SettingsRestoreState::NotAttempted, SettingsRestoreState::Restored, SettingsRestoreState::NotRestored}) {
        if (SettingsRestoreStateName(state) == QLatin1String(text)) {
            return state;
        }
    }
    return std::nullopt;
}

TEST(FleetTargets, LinesCommentsAndDefaults)
{
    const FleetTargetList list = ParseFleetTargets(QStringLiteral("# site A, first floor\n"
                                                                  "\n"
                                                                  "192.0.2.10:10001 gate-1   # at the door\n"
                                                                  "   192.0.2.11\t倉庫B\n"
                                                                  "192.0.2.12\n"
                                                                  "192.0.2.12:9004\n"),
                                                   QStringLiteral("site-a.txt"));
    ASSERT_TRUE(list.error.isEmpty()) << list.error.toStdString();
    ASSERT_EQ(list.targets.size(), 4);
    const struct {
        const char* endpoint;
        const char* name;
        int line;
    } expected[] = {
        {"192.0.2.10:10001", "gate-1", 3},
        {"192.0.2.11:10777", "倉庫B", 4},
        {"192.0.2.12:10777", "192.0.2.12_10777", 5},
        {"192.0.2.12:9004", "192.0.2.12_9004", 6},
    };
    // An address without a port gets port 10777. A target without a name is named after its
    // address and port joined by an underscore. The same address with two different ports gives
    // two separate targets.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.targets[i].Endpoint(), QString::fromUtf8(expected[i].endpoint));
        EXPECT_EQ(list.targets[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(list.targets[i].line, expected[i].line);
    }
}

// One bad line refuses the whole file. The error reads "file:line: ...", and no targets come back,
// not even those on good lines before it. A file with no target at all gets an error naming only
// the file.
TEST(FleetTargets, AMalformedOrRepeatedLineRefusesTheFileNamingTheLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"192.0.2.1\nreader-7\n", "t.txt:2: 'reader-7' is not an IPv4 address in dotted decimal form"},
        {"192.0.2.1:0\n", "t.txt:1: '0' is not a port number 1..65535"},
        {"192.0.2.1:65536\n", "t.txt:1: '65536' is not a port number 1..65535"},
        {"192.0.2.1:\n", "t.txt:1: '' is not a port number 1..65535"},
        {"192.0.2.256\n", "t.txt:1: '192.0.2.256' is not an IPv4 address in dotted decimal form"},
        {"127.1\n", "t.txt:1: '127.1' is not an IPv4 address in dotted decimal form"},
        {"192.0.2.1 a b\n", "t.txt:1: expected ADDR[:PORT] [NAME], found 3 words"},
        {"192.0.2.1 ../up\n", "t.txt:1: a name cannot hold / \\ or control characters"},
        {"192.0.2.1 ..\n", "t.txt:1: a name cannot be . or .."},
        {"192.0.2.1 a\n\n192.0.2.1:10777 b\n", "t.txt:3: target 192.0.2.1:10777 is already listed on line 1"},
        {"192.0.2.1 a\n192.0.2.2 a\n", "t.txt:2: name a is already used on line 1"},
        {"# nothing here\n\n", "t.txt: no targets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FleetTargetList list = ParseFleetTargets(QString::fromUtf8(c.text), QStringLiteral("t.txt"));
        EXPECT_EQ(list.error, QString::fromUtf8(c.error));
        EXPECT_TRUE(list.targets.isEmpty());
    }
}

TEST(FleetTargets, AnUnreadableFileIsRefused)
{
    const FleetTargetList list = ReadFleetTargets(QStringLiteral("/nonexistent/targets.txt"));
    // A file that cannot be opened is refused with its path and ": " in front; the rest of the
    // message is not checked.
    EXPECT_TRUE(list.error.startsWith(QStringLiteral("/nonexistent/targets.txt: "))) << list.error.toStdString();
    EXPECT_TRUE(list.targets.isEmpty());
}

TEST(FleetOptions, ChildrenGetTheUpdateOptionsAsGiven)
{
    // The fleet keeps its own options (targets, jobs, log directory, report); every other option
    // is handed on to each child.
    const ParseOutcome parsed = ParseArguments({"fleet",
                                                "--targets",
                                                "site.txt",
                                                "--jobs",
                                                "8",
                                                "--log-dir",
                                                "logs",
                                                "--report",
                                                "r.json",
                                                "--image",
                                                "new.mot",
                                                "--res-wait",
                                                "50",
                                                "--no-restore",
                                                "--udp-port",
                                                "40000",
                                                "--skip-if-version",
                                                "N468-2.00",
                                                "--debug",
                                                "--allow-foreign-image",
                                                "--keep-old-firmware"});
    ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
    const FleetOptions& fleet = parsed.options.fleet;
    EXPECT_EQ(parsed.options.command, Command::Fleet);
    EXPECT_EQ(fleet.targetsFile, "site.txt");
    EXPECT_EQ(fleet.jobs, 8);
    EXPECT_EQ(fleet.logDir, "logs");
    EXPECT_EQ(fleet.reportFile, "r.json");
    // No --udp-local-port was given, so localPortGiven is false.
    EXPECT_FALSE(fleet.localPortGiven);
    // The child arguments come in a fixed order rather than the order given on the command line:
    // --image, --no-restore, --debug, --udp-port, --res-wait, --skip-if-version,
    // --allow-foreign-image, --keep-old-firmware.
    EXPECT_EQ(fleet.childArguments,
              (QStringList{"--image", "new.mot", "--no-restore", "--debug", "--udp-port", "40000", "--res-wait", "50",
                           "--skip-if-version", "N468-2.00", "--allow-foreign-image", "--keep-old-firmware"}));
    // The two options handed on are also parsed into the fleet's own settings.
    EXPECT_EQ(parsed.options.settings.run.fKeepOldFirmware, 1);
    EXPECT_TRUE(parsed.options.settings.image.allowForeignImage);
    // Without --jobs a fleet runs 4 targets at a time.
    EXPECT_EQ(ParseArguments({"fleet", "--targets", "t"}).options.fleet.jobs, 4) << "the default";
}

TEST(FleetOptions, OptionsOutsideTheirCommandAreUsageErrors)
{
    // Refused here: a fleet without --targets, with --host/--port or --json, with --jobs of 0 or
    // 257, with a fixed --udp-local-port for two jobs, or with a stray word. Also refused: --jobs
    // outside fleet, a local port of 65536, a skip version with an extra character or an empty
    // value, --skip-if-version or --allow-foreign-image on detect, --json on image, and
    // --any-device on update and image.
    const QList<QStringList> refused{
        {"fleet"},
        {"fleet", "--targets", "t", "--host", "127.0.0.2", "--port", "10777"},
        {"fleet", "--targets", "t", "--json"},
        {"fleet", "--targets", "t", "--jobs", "0"},
        {"fleet", "--targets", "t", "--jobs", "257"},
        {"fleet", "--targets", "t", "--jobs", "2", "--udp-local-port", "30718"},
        {"fleet", "--targets", "t", "extra"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--jobs", "2"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--udp-local-port", "65536"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--skip-if-version", "N468-2.00X"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--skip-if-version", ""},
        {"detect", "--host", "127.0.0.2", "--port", "10777", "--skip-if-version", "N468-2.00"},
        {"image", "f.hex", "--json"},
        {"detect", "--host", "127.0.0.2", "--port", "10777", "--allow-foreign-image"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--any-device"},
        {"image", "f.hex", "--any-device"},
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ParseOutcome parsed = ParseArguments(arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(parsed.error.isEmpty());
    }
    // Accepted: a fixed local port with one job and 0 with two jobs; --json on update and detect;
    // --allow-foreign-image on update and image, before or after the file; --any-device on
    // settings-restore.
    const QList<QStringList> accepted{
        {"fleet", "--targets", "t", "--jobs", "1", "--udp-local-port", "30719"},
        {"fleet", "--targets", "t", "--jobs", "2", "--udp-local-port", "0"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--udp-local-port", "0", "--json"},
        {"detect", "--host", "127.0.0.2", "--port", "10777", "--json"},
        {"update", "--host", "127.0.0.2", "--port", "10777", "--allow-foreign-image"},
        {"image", "--allow-foreign-image", "f.hex"},
        {"settings-restore", "--host", "127.0.0.2", "--port", "10777", "--from", "b.txt", "--any-device"},
    };
    for (const QStringList& arguments : accepted) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_TRUE(ParseArguments(arguments).ok);
    }
}

TEST(FleetOptions, TheLocalPortDefaultsToTheConfigurationPort)
{
    const auto localPort = [](const QStringList& extra) {
        return ParseArguments(QStringList{"update", "--host", "127.0.0.2", "--port", "10777"} + extra)
            .options.settings.network.LocalPort();
    };
    // The local UDP port is 30718 when nothing is given, follows --udp-port when only that is
    // given, and takes --udp-local-port whenever it is given, even 0.
    EXPECT_EQ(localPort({}), 30718);
    EXPECT_EQ(localPort({"--udp-port", "40000"}), 40000);
    EXPECT_EQ(localPort({"--udp-port", "40000", "--udp-local-port", "0"}), 0);
    EXPECT_EQ(localPort({"--udp-local-port", "41000"}), 41000);
}

// The update's outcome as the session gives it, for the result event.
UpdateOutcome Outcome(UpdateResult result, UpdateStep failingStep = UpdateStep::None,
                      UpdateFailure failure = UpdateFailure::Other)
{
    // Fields not named here keep UpdateOutcome's defaults.
    return {.result = result, .failure = failure, .failingStep = failingStep};
}

// Each case gives the exit code the command ended with and the record it collected; ResultEvent
// turns them into result text, failing step and failure code. The failure code follows the failure
// kind: erase gives 2, verify 4 and Other 0, while exit 130 gives 5 whatever the record holds.
TEST(ResultEvent, OutcomesBecomeResultsAndFailingSteps)
{
    const struct {
        int exitCode;
        RunRecord record;
        const char* result;
        const char* failingStep;  // nullptr: null
        int failureCode;
    } cases[] = {
        {0, {.update = Outcome(UpdateResult::Ok)}, "OK", nullptr, 0},
        {0, {.update = Outcome(UpdateResult::Skipped)}, "skipped", nullptr, 0},
        {0, {.detection = {.result = DetectionResult::Found}}, "OK", nullptr, 0},  // detect
        {1, {.update = Outcome(UpdateResult::Ng, UpdateStep::Erase, UpdateFailure::Erase)}, "NG", "erase", 2},
        {1, {.update = Outcome(UpdateResult::Ng, UpdateStep::Verify, UpdateFailure::Verify)}, "NG", "verify", 4},
        {1, {.update = Outcome(UpdateResult::Ng, UpdateStep::Restart)}, "NG", "restart", 0},
        {1, {.update = Outcome(UpdateResult::Ng, UpdateStep::Entry)}, "NG", "entry", 0},
        {2, {.detection = {.result = DetectionResult::NotFound}}, "not found", "detect", 0},
        {2, {.detection = {.result = DetectionResult::NotSupported}}, "not supported", "detect", 0},
        {3, {}, "NG", "image", 0},  // --image refused before the session ran
        {3, {.update = Outcome(UpdateResult::Ng, UpdateStep::Image)}, "NG", "image", 0},
        {4, {.update = Outcome(UpdateResult::Ng, UpdateStep::Backup)}, "NG", "backup", 0},
        {130, {}, "interrupted", "detect", 5},
        {130,
         {.update = Outcome(UpdateResult::Ng, UpdateStep::Write, UpdateFailure::Stopped)},
         "interrupted",
         "write",
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.result) + " " + (c.failingStep != nullptr ? c.failingStep : "-"));
        // The duration 1234 is passed in and must come back unchanged as durationMs.
        const QJsonObject event = ResultEvent(c.record, c.exitCode, 1234);
        EXPECT_EQ(event.value("event").toString(), "result");
        EXPECT_EQ(event.value("result").toString(), QString::fromLatin1(c.result));
        EXPECT_EQ(event.value("exitCode").toInt(), c.exitCode);
        EXPECT_EQ(event.value("failureCode").toInt(), c.failureCode);
        EXPECT_EQ(event.value("durationMs").toInteger(), 1234);
        // A case without a failing step expects JSON null. That also shows the key is present,
        // since a missing key reads as undefined, not null.
        if (c.failingStep == nullptr) {
            EXPECT_TRUE(event.value("failingStep").isNull());
        } else {
            EXPECT_EQ(event.value("failingStep").toString(), QString::fromLatin1(c.failingStep));
        }
        if (c.record.update) {
            // UpdateExitCode finds the same code from the outcome alone, except for 130. The
            // outcome stopped mid-write maps to 1, because the interruption is known only to the
            // exit code passed to ResultEvent.
            EXPECT_EQ(UpdateExitCode(*c.record.update), c.exitCode == 130 ? 1 : c.exitCode);
        }
    }
}

// readerSpeed and modelName appear only for a detection that found the reader; a rewrite or
// not-found detection gives null for both. Bps19200 comes out as 19200, and the model name loses
// its trailing spaces.
TEST(ResultEvent, TheReadersSpeedOnlyWhenTheDetectionMeasuredIt)
{
    const DetectionOutcome found{
        .result = DetectionResult::Found, .modelName = "N468     ", .speed = SpeedIndex::Bps19200};
    // A copy of the found outcome with rewrite set and the model cleared, so that its speed index
    // is still set.
    DetectionOutcome rewrite = found;  // re-write mode: no search, the speed is not the R/W's
    rewrite.rewrite = true;
    rewrite.modelName.clear();
    const DetectionOutcome notFound{.result = DetectionResult::NotFound};
    const struct {
        DetectionOutcome detection;
        QJsonValue speed;
        QJsonValue model;
    } cases[] = {
        {found, 19200, "N468"},
        {rewrite, QJsonValue(), QJsonValue()},
        {notFound, QJsonValue(), QJsonValue()},
    };
    for (const auto& c : cases) {
        const QJsonObject event = ResultEvent({.detection = c.detection}, 0, 0);
        EXPECT_EQ(event.value("readerSpeed"), c.speed);
        EXPECT_EQ(event.value("modelName"), c.model);
    }
}

// What the device sent reaches JSON with its control characters (C0 and C1) escaped,
// as on the terminal: a reader of the events never gets a raw CSI (9B) or ESC.
TEST(ResultEvent, DeviceTextGoesOutWithItsControlCharactersEscaped)
{
    // Each control character, C0 (BEL, ESC) or C1 (0x85, 0x9B), becomes \x followed by two
    // upper-case hex digits, and the model name is trimmed of its trailing spaces as well.
    const DetectionOutcome found{.result = DetectionResult::Found,
                                 .romVersion = QStringLiteral("N4\u009B2J\u001B-1"),
                                 .modelName = QStringLiteral("N\u0007468    "),
                                 .speed = SpeedIndex::Bps19200};
    UpdateOutcome update{.result = UpdateResult::Ok, .romVersionAfter = QStringLiteral("\u0085N468-2.00")};
    const QJsonObject event = ResultEvent({.detection = found, .update = update}, 0, 0);
    EXPECT_EQ(event.value("romVersionBefore").toString(), QStringLiteral("N4\\x9B2J\\x1B-1"));
    EXPECT_EQ(event.value("romVersionAfter").toString(), QStringLiteral("\\x85N468-2.00"));
    EXPECT_EQ(event.value("modelName").toString(), QStringLiteral("N\\x07468"));
}

// A read-flash event names the kept file and the step where it stopped. A run that kept no file
// has file null; one that kept it and then failed at the restart still names it.
TEST(ResultEvent, ReadFlashNamesItsFileAndWhereItStopped)
{
    const auto readFlash = [](ReadFlashResult result, UpdateStep failingStep, const QString& file) {
        return ReadFlashOutcome{.result = result, .failingStep = failingStep, .filePath = file};
    };
    const struct {
        ReadFlashOutcome read;
        int exitCode;
        const char* result;
        const char* failingStep;  // nullptr: null
        const char* file;         // nullptr: null
    } cases[] = {
        {readFlash(ReadFlashResult::Ok, UpdateStep::None, "/f/old.mot"), 0, "OK", nullptr, "/f/old.mot"},
        {readFlash(ReadFlashResult::Ng, UpdateStep::Read, ""), 1, "NG", "read", nullptr},
        // Read and kept, but the R/W did not answer after the restart.
        {readFlash(ReadFlashResult::Ng, UpdateStep::Restart, "/f/old.mot"), 1, "NG", "restart", "/f/old.mot"},
        {readFlash(ReadFlashResult::Ng, UpdateStep::IdCheck, ""), 1, "NG", "id-check", nullptr},
        {readFlash(ReadFlashResult::FileRefused, UpdateStep::OutputFile, ""), 4, "NG", "output-file", nullptr},
        {readFlash(ReadFlashResult::NotFound, UpdateStep::Detect, ""), 2, "not found", "detect", nullptr},
        {readFlash(ReadFlashResult::Ng, UpdateStep::Read, ""), 130, "interrupted", "read", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.result) + " " + (c.failingStep != nullptr ? c.failingStep : "-"));
        // ReadFlashExitCode sees only the outcome, so the interrupted case with exit 130 is not
        // checked against it.
        if (c.exitCode != 130) {
            EXPECT_EQ(ReadFlashExitCode(c.read), c.exitCode);
        }
        const QJsonObject event = ResultEvent({.command = "read-flash", .readFlash = c.read}, c.exitCode, 77);
        EXPECT_EQ(event.value("command").toString(), "read-flash");
        EXPECT_EQ(event.value("result").toString(), QString::fromLatin1(c.result));
        EXPECT_EQ(event.value("exitCode").toInt(), c.exitCode);
        EXPECT_EQ(event.value("durationMs").toInteger(), 77);
        EXPECT_EQ(event.value("failingStep"), c.failingStep == nullptr ? QJsonValue() : QJsonValue(c.failingStep));
        EXPECT_EQ(event.value("file"), c.file == nullptr ? QJsonValue() : QJsonValue(c.file));
        // A read-flash event has no settings key at all.
        EXPECT_FALSE(event.contains("settings")) << "nothing of the update's";
    }
}

TEST(ResultEvent, AStopHeldUntilTheUpdateFinishedIsOkAndAnInterruptedRunHasItsOwnCode)
{
    UpdateOutcome restored = Outcome(UpdateResult::Ok);
    restored.settings = SettingsRestoreState::Restored;
    // The update ended OK although a stop was requested. The event keeps result OK, no failing
    // step and failure code 0, yet carries exit code 130 and stopRequested true.
    RunRecord finished{.update = restored, .stopRequested = true};
    const QJsonObject ok = ResultEvent(finished, 130, 0);
    EXPECT_EQ(ok.value("result").toString(), "OK");
    EXPECT_EQ(ok.value("exitCode").toInt(), 130) << "the stop is still told";
    EXPECT_TRUE(ok.value("failingStep").isNull());
    EXPECT_EQ(ok.value("failureCode").toInt(), 0);
    EXPECT_TRUE(ok.value("stopRequested").toBool());
    EXPECT_EQ(ok.value("settings").toString(), "restored");

    // Stopped in the ID check: not the ID code failure's 1.
    RunRecord cut{.update = Outcome(UpdateResult::Ng, UpdateStep::IdCheck, UpdateFailure::IdCode),
                  .stopRequested = true};
    // The stop wins over the ID code failure: the result is interrupted with failure code 5, the
    // failing step stays id-check, and the settings read "not attempted".
    const QJsonObject interrupted = ResultEvent(cut, 130, 0);
    EXPECT_EQ(interrupted.value("result").toString(), "interrupted");
    EXPECT_EQ(interrupted.value("failureCode").toInt(), 5);
    EXPECT_EQ(interrupted.value("failingStep").toString(), "id-check");
    EXPECT_EQ(interrupted.value("settings").toString(), "not attempted");

    // An NG at the restart with settings not restored names both kept files: the firmware copy as
    // oldFirmware and the settings backup as settingsBackup.
    UpdateOutcome notRestored = Outcome(UpdateResult::Ng, UpdateStep::Restart);
    notRestored.settings = SettingsRestoreState::NotRestored;
    notRestored.settingsBackupPath = QStringLiteral("/b/KX4-settings_x.txt");
    notRestored.firmwareCopyPath = QStringLiteral("/b/KX4-firmware_x.mot");
    const QJsonObject ng = ResultEvent({.update = notRestored}, 1, 0);
    EXPECT_EQ(ng.value("oldFirmware").toString(), "/b/KX4-firmware_x.mot");
    EXPECT_EQ(ng.value("settings").toString(), "not restored");
    EXPECT_EQ(ng.value("settingsBackup").toString(), "/b/KX4-settings_x.txt");
    EXPECT_FALSE(ng.value("stopRequested").toBool());

    // A skipped update wrote nothing: its settings were not touched, and the result says so.
    const QJsonObject skipped = ResultEvent({.update = Outcome(UpdateResult::Skipped)}, 0, 0);
    EXPECT_EQ(skipped.value("settings").toString(), "not attempted");
    // The run's tool and image, as the command line noted them.
    const QJsonObject named = ResultEvent({.imageSource = "new fw.mot", .imageCrc = "6D1C"}, 0, 0);
    EXPECT_EQ(named.value("imageSource").toString(), "new fw.mot");
    EXPECT_EQ(named.value("imageCrc").toString(), "6D1C");
    // toolVersion is filled in by ResultEvent itself, even for a record that names none.
    EXPECT_FALSE(named.value("toolVersion").toString().isEmpty());
    // A record that noted no image gives imageCrc null.
    EXPECT_TRUE(skipped.value("imageCrc").isNull()) << "no image noted: null";
}

TEST(TerminalText, ControlCharactersAreShownAsHex)
{
    EXPECT_EQ(TerminalText(QStringLiteral("N468-2.00")), QStringLiteral("N468-2.00"));
    EXPECT_EQ(TerminalText(QStringLiteral("ライト     : OK")), QStringLiteral("ライト     : OK"));
    // TerminalText keeps printable text, Japanese included, as it is. It shows ESC, BEL, LF, TAB
    // and DEL (0x7F) each as \xHH, with upper-case hex.
    EXPECT_EQ(TerminalText(QString::fromLatin1("a\x1B[2Jb\x07\n\t\x7F")),
              QStringLiteral("a\\x1B[2Jb\\x07\\x0A\\x09\\x7F"));
    EXPECT_EQ(TerminalText(QString(QChar(0x9B)) + "31m"), QStringLiteral("\\x9B31m")) << "the one-byte CSI";
}

TEST(InterruptWatcher, AStopBeforeTheWatcherExistsIsHandedToIt)
{
    // The handlers are installed before either signal is raised. Without them the default actions
    // would end the test process, with a core dump for SIGQUIT.
    InterruptWatcher::CatchStopSignals();
    ASSERT_EQ(::raise(SIGQUIT), 0);  // caught: no core, no exit
    ASSERT_EQ(::raise(SIGINT), 0);
    int calls = 0;
    // The watcher is made after both signals arrived and calls its callback once for each while it
    // is being constructed, so the count is 2 before any event loop runs.
    InterruptWatcher watcher([&calls] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(watcher.SignalCount(), 2);
}

TEST(ResultEvent, RomVersionsAreNullWhenNotRead)
{
    RunRecord record{.command = "update",
                     .target = "127.0.0.2:10777",
                     .detection = {.result = DetectionResult::Found, .romVersion = "N468-1.00"},
                     .update = Outcome(UpdateResult::Ng, UpdateStep::Write, UpdateFailure::Write)};
    const QJsonObject event = ResultEvent(record, 1, 0);
    EXPECT_EQ(event.value("romVersionBefore").toString(), "N468-1.00");
    // romVersionBefore comes from the detection; the write failed before a new version was read,
    // so romVersionAfter is null.
    EXPECT_TRUE(event.value("romVersionAfter").isNull());
    EXPECT_EQ(event.value("command").toString(), "update");
    EXPECT_EQ(event.value("target").toString(), "127.0.0.2:10777");
}

// Five finished targets with different results. The durations show rounding to tenths: 14230 ms is
// 14.2 s, 8050 ms is 8.1 s (the half rounds up), and 45800 ms is 45.8 s.
QList<TargetRun> SampleRuns()
{
    const auto run = [](const char* endpoint, const char* name, TargetResult result, const char* step,
                        const char* before, const char* after, qint64 ms) {
        TargetRun r;
        const QString text = QString::fromLatin1(endpoint);
        r.target.address = text.section(':', 0, 0);
        r.target.port = text.section(':', 1, 1).toInt();
        r.target.name = QString::fromUtf8(name);
        r.result = result;
        // The step text goes through SetFailingStep, so "erase" and "detect" become update steps.
        SetFailingStep(r, step);
        r.romBefore = QString::fromLatin1(before);
        r.romAfter = QString::fromLatin1(after);
        r.durationMs = ms;
        r.started = true;
        return r;
    };
    return {run("192.0.2.10:10777", "gate-1", TargetResult::Ok, "", "N468-1.00", "N468-2.00", 14230),
            run("192.0.2.11:10777", "倉庫B", TargetResult::Ng, "erase", "N468-1.00", "", 8050),
            run("192.0.2.12:9004", "c", TargetResult::NotFound, "detect", "", "", 45800),
            run("192.0.2.13:10777", "d", TargetResult::Skipped, "", "N468-2.00", "", 1600),
            run("192.0.2.14:10777", "e", TargetResult::Ok, "", "N468-1.00", "N468-2.00", 13900)};
}

TEST(FleetSummary, TheTableLinesUpEveryColumn)
{
    const QStringList lines = SummaryTable(SampleRuns(), CliOptions{}).split('\n');
    // Each column is padded to its widest entry plus two spaces. The name column is 6 wide for
    // "gate-1", and "倉庫B" takes 5 columns (each wide character counts two), so it gets three
    // spaces, not four. Splitting on '\n' leaves an empty last entry because the table ends with a
    // newline.
    const QStringList expected{
        "target            name    result     failing step  ROM before  ROM after  duration",
        "192.0.2.10:10777  gate-1  OK         -             N468-1.00   N468-2.00  14.2 s",
        QStringLiteral("192.0.2.11:10777  倉庫B   NG         erase         N468-1.00   -          8.1 s"),
        "192.0.2.12:9004   c       not found  detect        -           -          45.8 s",
        "192.0.2.13:10777  d       skipped    -             N468-2.00   -          1.6 s",
        "192.0.2.14:10777  e       OK         -             N468-1.00   N468-2.00  13.9 s",
        "5 targets: 2 OK, 1 NG, 1 not found, 1 skipped",
        "",
    };
    EXPECT_EQ(lines, expected);
}

TEST(FleetSummary, SuccessOnlyWhenEveryTargetEndedOkOrSkipped)
{
    QList<TargetRun> runs = SampleRuns();
    EXPECT_FALSE(FleetSucceeded(runs));
    // The first removeAt(1) drops the NG run; the second then drops the not-found run, now at
    // index 1. That leaves OK, skipped and OK, which is a success.
    runs.removeAt(1);
    runs.removeAt(1);
    EXPECT_TRUE(FleetSucceeded(runs));
    // One interrupted or never-started target is enough to make the fleet fail again.
    runs[0].result = TargetResult::Interrupted;
    EXPECT_FALSE(FleetSucceeded(runs));
    runs[0].result = TargetResult::NotStarted;
    EXPECT_FALSE(FleetSucceeded(runs));
}

TEST(FleetSummary, CompletionAndStatusLines)
{
    const QList<TargetRun> runs = SampleRuns();
    // A completion line reads "[n/total] endpoint name: result (...)". For OK the brackets hold
    // before -> after and the duration.
    EXPECT_EQ(CompletionLine(runs[0], 1, 5), "[1/5] 192.0.2.10:10777 gate-1: OK (N468-1.00 -> N468-2.00, 14.2 s)");
    // An NG puts "at <step>" first and shows a missing after-version as "-".
    EXPECT_EQ(CompletionLine(runs[1], 2, 5),
              QStringLiteral("[2/5] 192.0.2.11:10777 倉庫B: NG (at erase, N468-1.00 -> -, 8.1 s)"));
    // Not found shows only the step and the duration, no versions.
    EXPECT_EQ(CompletionLine(runs[2], 3, 5), "[3/5] 192.0.2.12:9004 c: not found (at detect, 45.8 s)");

    TargetRun live = runs[0];
    live.stepsDone = QStringList{"entry", "setup", "id-check", "erase"};
    live.step = "write";
    live.progressSeen = true;
    live.percent = 45;
    live.address = "FFFCB300";
    // Without column widths nothing is padded: one space separates endpoint, name and steps.
    EXPECT_EQ(StatusLine(live),
              "192.0.2.10:10777 gate-1 entry OK  setup OK  id-check OK  erase OK  write    "
              "[#########...........]  45% FFFCB300");

    // Columns: every address and name padded to the widest of the run (wide characters count two).
    const auto [endpointWidth, nameWidth] = StatusColumnWidths(runs);
    // Over the five sample runs the longest endpoint is 16 wide and the widest name is 6
    // ("gate-1"), while "倉庫B" is 5.
    EXPECT_EQ(endpointWidth, 16);
    EXPECT_EQ(nameWidth, 6);
    TargetRun other = runs[1];
    other.step = "erase";
    other.progressSeen = true;
    other.percent = 100;
    // With the widths given, "倉庫B" gets one padding space to reach 6 columns plus the separating
    // space.
    EXPECT_EQ(StatusLine(other, endpointWidth, nameWidth),
              QStringLiteral("192.0.2.11:10777 倉庫B  erase    [####################] 100%"));
    // The device's CRC check reports no progress: the step without a bar, not a bar stuck at 0 %.
    TargetRun crc = runs[2];
    crc.stepsDone = QStringList{"write"};
    crc.step = "verify";
    // This endpoint is 15 wide, so one padding space and the separator follow it.
    EXPECT_EQ(StatusLine(crc, endpointWidth, nameWidth), "192.0.2.12:9004  c      write OK  verify");
}

TEST(FleetSummary, TheReportHoldsEveryTargetAndTheCounts)
{
    FleetRunInfo info;
    info.targetsFile = "site.txt";
    info.jobs = 4;
    info.exitCode = 1;
    info.complete = true;
    // Only the results that occur are counted, keyed by their printed names, and the targets array
    // keeps the input order.
    const QJsonObject report = ReportJson(info, SampleRuns());
    EXPECT_EQ(report.value("jobs").toInt(), 4);
    EXPECT_EQ(report.value("exitCode").toInt(), 1);
    EXPECT_EQ(report.value("counts").toObject(), (QJsonObject{{"OK", 2}, {"NG", 1}, {"not found", 1}, {"skipped", 1}}));
    const QJsonArray targets = report.value("targets").toArray();
    ASSERT_EQ(targets.size(), 5);
    const QJsonObject second = targets.at(1).toObject();
    EXPECT_EQ(second.value("target").toString(), "192.0.2.11:10777");
    EXPECT_EQ(second.value("name").toString(), QStringLiteral("倉庫B"));
    EXPECT_EQ(second.value("result").toString(), "NG");
    EXPECT_EQ(second.value("failingStep").toString(), "erase");
    // A missing after-version becomes null in the report.
    EXPECT_TRUE(second.value("romVersionAfter").isNull());
    EXPECT_EQ(second.value("durationMs").toInteger(), 8050);
}

TEST(FleetSummary, ANeverStartedTargetHasNoExitCodeOrLogAndTheTimesCarryTheirZone)
{
    FleetRunInfo info;
    // A fixed start time with a nine-hour offset and 250 ms. The report writes it with
    // milliseconds and the offset, and finished, 75 s later, carries the same offset.
    info.started = QDateTime(QDate(2026, 12, 13), QTime(20, 5, 31, 250), Qt::OffsetFromUTC, 9 * 3600);
    info.finished = info.started.addSecs(75);
    info.complete = true;
    QList<TargetRun> runs = SampleRuns();
    runs[0].exitCode = 0;
    runs[0].logFile = "logs/gate-1.log";
    runs[1].result = TargetResult::NotStarted;
    runs[1].started = false;
    runs[1].logFile = "logs/倉庫B.log";  // named, but never created
    const QJsonObject report = ReportJson(info, runs);
    EXPECT_EQ(report.value("started").toString(), "2026-12-13T20:05:31.250+09:00");
    EXPECT_EQ(report.value("finished").toString(), "2026-12-13T20:06:46.250+09:00");
    const QJsonArray targets = report.value("targets").toArray();
    EXPECT_EQ(targets.at(0).toObject().value("exitCode"), QJsonValue(0));
    EXPECT_EQ(targets.at(0).toObject().value("log").toString(), "logs/gate-1.log");
    // The never-started target has a log name set, yet its exitCode and log are null, since its
    // child never ran.
    EXPECT_TRUE(targets.at(1).toObject().value("exitCode").isNull());
    EXPECT_TRUE(targets.at(1).toObject().value("log").isNull());
}

// The report while the run goes on: rewritten as targets start, change step and end, so
// that a fleet that dies leaves where each target stood.
TEST(FleetSummary, AReportWrittenWhileTheRunGoesOnSaysWhereEachTargetStands)
{
    FleetRunInfo info;
    info.started = QDateTime(QDate(2026, 12, 13), QTime(20, 5, 31, 250), Qt::OffsetFromUTC, 9 * 3600);
    // complete is not set here and the report says false, so finished and exitCode come out null
    // even though exitCode holds 0.
    info.exitCode = 0;  // not yet known: the report says null
    QList<TargetRun> runs = SampleRuns().mid(0, 3);
    runs[0].result = TargetResult::None;
    runs[0].running = true;
    runs[0].step = "erase";
    runs[0].logFile = "logs/gate-1.log";
    runs[1].result = TargetResult::None;
    runs[1].started = false;
    const QJsonObject report = ReportJson(info, runs);
    EXPECT_FALSE(report.value("complete").toBool());
    EXPECT_TRUE(report.value("finished").isNull());
    EXPECT_TRUE(report.value("exitCode").isNull());
    // Only the ended target is counted; running and pending targets add nothing.
    EXPECT_EQ(report.value("counts").toObject(), (QJsonObject{{"not found", 1}})) << "only what has ended";
    EXPECT_EQ(report.value("written").toInt(), 0);
    const QJsonArray targets = report.value("targets").toArray();
    const auto field = [&](int i, const char* name) { return targets.at(i).toObject().value(name); };
    // The state is "running: <step>" for a running target, "pending" for one not started, and
    // "ended" for one with a result.
    EXPECT_EQ(field(0, "state").toString(), "running: erase");
    EXPECT_TRUE(field(0, "result").isNull());
    EXPECT_TRUE(field(0, "exitCode").isNull());
    EXPECT_EQ(field(0, "log").toString(), "logs/gate-1.log");
    EXPECT_TRUE(field(0, "settings").isNull()) << "its child has not said yet";
    EXPECT_EQ(field(1, "state").toString(), "pending");
    EXPECT_TRUE(field(1, "log").isNull());
    EXPECT_EQ(field(2, "state").toString(), "ended");
    EXPECT_EQ(field(2, "result").toString(), "not found");
    // settings is null while the child may still report them, and "unknown" once the target has
    // ended without its child saying.
    EXPECT_EQ(field(2, "settings").toString(), "unknown") << "a child that said nothing of them";
}

TEST(FleetSummary, WrittenCountsTheTargetsWhoseFlashWasTouched)
{
    struct Case {
        TargetResult result;
        const char* step;
        bool written;
    };
    // FlashWritten is true for an OK update and for an NG or interrupted run whose failing step is
    // erase, write or restart. It is false for failures at detect, id-check, read or entry, and
    // for skipped, never-started and found.
    const std::vector<Case> cases{
        {TargetResult::Ok, "", true},
        {TargetResult::Skipped, "", false},
        {TargetResult::NotFound, "detect", false},
        {TargetResult::Ng, "id-check", false},
        {TargetResult::Ng, "read", false},
        {TargetResult::Ng, "erase", true},
        {TargetResult::Ng, "restart", true},
        {TargetResult::Interrupted, "write", true},
        {TargetResult::Interrupted, "entry", false},
        {TargetResult::NotStarted, "", false},
        {TargetResult::Found, "", false},
    };
    QList<TargetRun> runs;
    int expected = 0;
    for (const Case& c : cases) {
        TargetRun run;
        run.result = c.result;
        SetFailingStep(run, c.step);
        EXPECT_EQ(FlashWritten(run), c.written) << TargetResultName(c.result).toStdString() << " " << c.step;
        expected += c.written ? 1 : 0;
        runs.append(run);
    }
    // The written count in the report equals the number of such runs; an empty FleetRunInfo is
    // enough to produce it.
    EXPECT_EQ(ReportJson({}, runs).value("written").toInt(), expected);
}

// What an interrupted fleet left each R/W in, and the command that brings it back, for
// every way a target can have ended.
TEST(FleetSummary, EachStoppedTargetGetsItsStateAndWayBack)
{
    CliOptions fleet;
    fleet.imageFile = "/fw/new fw.mot";
    // The image path holds a space, so the suggested commands put it in single quotes.
    const QString update = "kx4update-cli update --host 192.0.2.10 --port 10777 --image '/fw/new fw.mot'";
    const QString rewrite = "kx4update-cli update --rewrite --host 192.0.2.10 --port 10777 --image '/fw/new fw.mot'";
    const QString powerCycle = "power-cycle it, then: ";
    struct Case {
        const char* name;
        TargetResult result;
        const char* step;
        const char* settings;
        const char* backup;
        int exitCode;
        const char* state;
        QString todo;
    };
    // A target stopped in erase or write needs a power cycle and update --rewrite. One stopped
    // before writing gets a plain update. One whose settings were backed up but not restored gets
    // settings-restore from that backup. A crashed child points to its log.
    const std::vector<Case> cases{
        {"never started", TargetResult::NotStarted, "", "", "", -1, "not touched", update},
        {"stopped in the write", TargetResult::Interrupted, "write", "not attempted", "", 130,
         "half-written, waiting in its boot program", powerCycle + rewrite},
        {"stopped in the erase", TargetResult::Interrupted, "erase", "not attempted", "", 130,
         "half-written, waiting in its boot program", powerCycle + rewrite},
        {"stopped in the detection", TargetResult::Interrupted, "detect", "not attempted", "", 130,
         "not written, its firmware unchanged", update},
        {"stopped at the ID check", TargetResult::Interrupted, "id-check", "not attempted", "", 130,
         "not written, its firmware unchanged", update},
        {"finished while the stop was held", TargetResult::Ok, "", "restored", "", 130, "updated before it stopped",
         ""},
        {"written, settings not back", TargetResult::Ng, "restart", "not restored", "/b/KX4 backup.txt", 1,
         "written, settings not restored (backup kept)",
         "kx4update-cli settings-restore --host 192.0.2.10 --port 10777 --from '/b/KX4 backup.txt'"},
        {"written, never answered", TargetResult::Ng, "restart", "not restored", "", 1,
         "written, not answering after the restart (settings not saved)", "check it, then: " + update},
        {"child crashed", TargetResult::Ng, "crashed", "", "", -1,
         "unknown (its child ended without a result): see logs/a.log", powerCycle + update},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetRun run;
        run.target = {"192.0.2.10", 10777, "a", 1};
        run.logFile = "logs/a.log";
        run.result = c.result;
        SetFailingStep(run, c.step);
        run.settings = SettingsNamed(c.settings);
        run.settingsBackup = QString::fromLatin1(c.backup);
        run.exitCode = c.exitCode;
        // The fleet's options are passed in so that the suggested command names the same image.
        const TargetWayBack way = WayBackOf(run, fleet);
        EXPECT_EQ(way.state, QString::fromUtf8(c.state));
        EXPECT_EQ(way.todo, c.todo);
    }
}

TEST(FleetSummary, AnInterruptedRunListsTheStoppedAndNeverStartedTargetsLast)
{
    QList<TargetRun> runs = SampleRuns().mid(0, 3);
    runs[0].stopSent = true;
    runs[0].result = TargetResult::Interrupted;
    runs[0].failingStep = UpdateStep::Write;
    runs[2].result = TargetResult::NotStarted;
    runs[2].started = false;
    // With default options no image is set, so the suggested commands carry no --image.
    const QStringList lines = SummaryTable(runs, CliOptions{}).split('\n');
    // At least four lines must exist before the last four are compared.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"interrupted, where each R/W stands:",
                           "  192.0.2.10:10777 gate-1: half-written, waiting in its boot program; power-cycle it, "
                           "then: kx4update-cli update --rewrite --host 192.0.2.10 --port 10777",
                           "  192.0.2.12:9004 c: not touched; kx4update-cli update --host 192.0.2.12 --port 9004", ""}))
        << "the NG target the stop did not meet is not listed";
}

}  // namespace
}  // namespace kx4::cli
