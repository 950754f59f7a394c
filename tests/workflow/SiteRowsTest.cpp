// The site dialog's rules below the window: rows from a search, what a survey and an
// update make of each row, which rows the version box ticks, the summary line, the
// children's command lines, and a stop that lets the running children finish.
#include "EmbeddedResources.h"
#include "FirmwareImage.h"
#include "FleetRun.h"
#include "SiteRows.h"
#include "SiteRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kx4 {
namespace {

// A row on port 10777 holding only an address, a ROM version and a state.
SiteRow SurveyedRow(const QString& address, const QString& romVersion, SiteRowState state)
{
    SiteRow row;
    row.address = address;
    row.port = 10777;
    row.romVersion = romVersion;
    row.state = state;
    return row;
}

// A finished, started run with a log file, for tests where only the result matters.
TargetRun EndedRun(TargetResult result)
{
    TargetRun run;
    run.started = true;
    run.logFile = QStringLiteral("/logs/127.0.0.1_10777.log");
    run.result = result;
    return run;
}

TEST(SiteRows, SearchAnswersBecomeRowsOnThePortAsked)
{
    DiscoveryResult found;
    DiscoveredServer first{.address = 0x7F00200AU, .info = {}};
    first.info.id = {'X', '5'};
    first.info.firmwareMajor = 6;
    first.info.firmwareMinor = 5;
    first.info.mac = {0x00, 0x20, 0x4A, 0x00, 0x20, 0x0A};
    DiscoveredServer second{.address = 0x7F00200BU, .info = {}};
    second.info.firmwareMajor = 0xFF;  // no readable version
    second.info.firmwareMinor = 0xFF;
    found.servers = {first, second};

    // The port comes from the caller, not from the search answer, so both rows use 10001, and the
    // hex address becomes the dotted form checked below.
    const QList<SiteRow> rows = RowsFromSearch(found, 10001);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].address, QStringLiteral("127.0.32.10"));
    EXPECT_EQ(rows[0].port, 10001);
    // The MAC is written as upper-case hex pairs joined by dashes.
    EXPECT_EQ(rows[0].mac, QStringLiteral("00-20-4A-00-20-0A"));
    // Major 6 and minor 5 become "6.5". The second server's 0xFF pair gives an empty string
    // instead.
    EXPECT_EQ(rows[0].serverFirmware, QStringLiteral("6.5"));
    EXPECT_EQ(rows[0].state, SiteRowState::Found);
    EXPECT_FALSE(rows[0].checked);
    EXPECT_EQ(SiteStateText(rows[0]), QStringLiteral("未調査"));
    EXPECT_EQ(rows[1].address, QStringLiteral("127.0.32.11"));
    EXPECT_TRUE(rows[1].serverFirmware.isEmpty());
    // Target joins address and port with ':' for the endpoint and with '_' for the name.
    EXPECT_EQ(rows[0].Target().Endpoint(), QStringLiteral("127.0.32.10:10001"));
    EXPECT_EQ(rows[0].Target().name, QStringLiteral("127.0.32.10_10001"));
}

TEST(SiteRows, SurveyResultsSetStateTickAndVersions)
{
    struct Case {
        TargetResult result;
        QString romBefore;
        QString version;  // the version box
        SiteRowState state;
        bool checked;
        QString text;
    };
    const Case cases[] = {
        {TargetResult::Found, "N468-1.00", "N468-2.00", SiteRowState::NeedsUpdate, true, "要更新"},
        {TargetResult::Found, "N468-2.00", "N468-2.00", SiteRowState::Current, false, "最新"},
        // No version to compare with: every R/W found needs the update.
        {TargetResult::Found, "N468-2.00", "", SiteRowState::NeedsUpdate, true, "要更新"},
        {TargetResult::NotFound, "", "N468-2.00", SiteRowState::NotFound, false, "見つからない"},
        {TargetResult::NotSupported, "", "N468-2.00", SiteRowState::NotSupported, false, "対象外"},
        {TargetResult::Busy, "", "N468-2.00", SiteRowState::Busy, false, "使用中"},
        {TargetResult::Ng, "", "N468-2.00", SiteRowState::SurveyFailed, false, "調査NG"},
        {TargetResult::NotStarted, "", "N468-2.00", SiteRowState::Found, false, "未調査"},
    };
    for (const Case& c : cases) {
        // The trace names the ROM version as well as the result, because several cases share a
        // result.
        SCOPED_TRACE(TargetResultName(c.result).toStdString() + " " + c.romBefore.toStdString());
        SiteRow row = SurveyedRow(QStringLiteral("127.0.0.1"), {}, SiteRowState::Found);
        TargetRun run = EndedRun(c.result);
        run.romBefore = c.romBefore;
        // The model is padded with spaces here; the row must hold it without them.
        run.modelName = QStringLiteral("N468     ");
        run.readerSpeed = 38400;
        // The version box decides between NeedsUpdate and Current only for a found R/W. Every
        // other result maps straight to a state, with no tick.
        TakeSurvey(row, run, c.version);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.checked, c.checked);
        EXPECT_EQ(SiteStateText(row), c.text);
        // Every result copies the log file, whatever the state.
        EXPECT_EQ(row.logFile, run.logFile);
        if (c.result == TargetResult::Found) {
            EXPECT_EQ(row.romVersion, c.romBefore);
            EXPECT_EQ(row.model, QStringLiteral("N468"));
            EXPECT_EQ(row.readerSpeed, 38400);
        }
    }
}

TEST(SiteRows, VersionBoxTicksEveryFoundRowNotOnIt)
{
    QList<SiteRow> rows{
        SurveyedRow("127.0.0.1", "N468-1.00", SiteRowState::NeedsUpdate),
        SurveyedRow("127.0.0.2", "N468-2.00", SiteRowState::Current),
        SurveyedRow("127.0.0.3", "N468-2.00", SiteRowState::Ok),  // updated: counts with what it runs now
        SurveyedRow("127.0.0.4", "N468-1.00", SiteRowState::Ng),  // its way back is the re-write
        SurveyedRow("127.0.0.5", "", SiteRowState::NotFound),
        SurveyedRow("127.0.0.6", "", SiteRowState::Found),  // not surveyed
    };
    // Row 4 is NotFound, so TickForVersion must clear its tick even though it never ticks such a
    // row.
    rows[4].checked = true;  // a stale tick is cleared
    struct Case {
        QString version;
        int ticked;
        std::vector<bool> checked;
        std::vector<SiteRowState> states;
    };
    const Case cases[] = {
        {"N468-2.00",
         1,
         {true, false, false, false, false, false},
         {SiteRowState::NeedsUpdate, SiteRowState::Current, SiteRowState::Ok, SiteRowState::Ng, SiteRowState::NotFound,
          SiteRowState::Found}},
        {"N468-1.00",
         2,
         {false, true, true, false, false, false},
         {SiteRowState::Current, SiteRowState::NeedsUpdate, SiteRowState::Ok, SiteRowState::Ng, SiteRowState::NotFound,
          SiteRowState::Found}},
        {"",
         3,
         {true, true, true, false, false, false},
         {SiteRowState::NeedsUpdate, SiteRowState::NeedsUpdate, SiteRowState::Ok, SiteRowState::Ng,
          SiteRowState::NotFound, SiteRowState::Found}},
    };
    // The cases run in turn on the same rows, so each starts from the states the previous one
    // left. Row 0 goes NeedsUpdate, then Current, then back to NeedsUpdate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // The return value counts the ticked rows. An Ok row is ticked when its version differs
        // from the box, but it keeps the Ok state. Ng, NotFound and unsurveyed rows are never
        // ticked.
        EXPECT_EQ(TickForVersion(rows, c.version), c.ticked);
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].checked, c.checked[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(rows[i].state, c.states[static_cast<std::size_t>(i)]) << i;
        }
    }
}

TEST(SiteRows, UpdateRunsShowStepPercentAndVerdict)
{
    struct Case {
        const char* what;
        std::function<void(TargetRun&)> arrange;
        SiteRowState state;
        QString text;
        bool checked;
    };
    // Each case starts from a started, running run and changes only what it names. The tick stays
    // while a row waits, runs or was never started, and is cleared once the row has a verdict.
    const Case cases[] = {
        {"waiting", [](TargetRun& r) { r.started = false; }, SiteRowState::Pending, "待機中", true},
        {"before its first step", [](TargetRun& r) { r.step = "start"; }, SiteRowState::Running, "開始", true},
        {"writing",
         [](TargetRun& r) {
             r.step = "write";
             r.progressSeen = true;
             r.percent = 42;
         },
         SiteRowState::Running, "ライト 42%", true},
        {"a step without a gauge", [](TargetRun& r) { r.step = "verify"; }, SiteRowState::Running, "ベリファイ", true},
        {"OK",
         [](TargetRun& r) {
             r.result = TargetResult::Ok;
             r.romAfter = "N468-2.00";
         },
         SiteRowState::Ok, "OK", false},
        {"NG at the erase",
         [](TargetRun& r) {
             r.result = TargetResult::Ng;
             r.failingStep = UpdateStep::Erase;
         },
         SiteRowState::Ng, "NG (イレース)", false},
        {"a child that crashed",
         [](TargetRun& r) {
             r.result = TargetResult::Ng;
             r.endedWithoutResult = "crashed";
         },
         SiteRowState::Ng, "NG (crashed)", false},
        {"stopped before its turn",
         [](TargetRun& r) {
             r.started = false;
             r.result = TargetResult::NotStarted;
         },
         SiteRowState::NotStarted, "未実行", true},
        {"stopped while it wrote",
         [](TargetRun& r) {
             r.result = TargetResult::Interrupted;
             r.failingStep = UpdateStep::Write;
         },
         SiteRowState::Stopped, "中止 (ライト)", false},
        {"OK, settings not back",
         [](TargetRun& r) {
             r.result = TargetResult::Ok;
             r.failingStep = UpdateStep::None;
             r.settings = SettingsRestoreState::NotRestored;
             r.settingsBackup = "/backups/KX4-settings_127.0.0.1_10777.txt";
         },
         SiteRowState::Ok, "OK / 設定未復元", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteRow row = SurveyedRow("127.0.0.1", "N468-1.00", SiteRowState::NeedsUpdate);
        row.checked = true;
        TargetRun run;
        run.started = true;
        run.running = true;
        run.logFile = "/logs/127.0.0.1_10777.log";
        c.arrange(run);
        TakeUpdate(row, run);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(SiteStateText(row), c.text);
        EXPECT_EQ(row.checked, c.checked);
        // A run that never started leaves the row without a log file.
        EXPECT_EQ(row.logFile, run.started ? run.logFile : QString());
        EXPECT_EQ(row.settingsNotRestored, run.settings == SettingsRestoreState::NotRestored);
        // The backup path reaches the row only once the run has a result other than None.
        EXPECT_EQ(row.settingsBackup, run.result == TargetResult::None ? QString() : run.settingsBackup);
        // The row's ROM version is replaced only when the run reported a version after the update.
        EXPECT_EQ(row.romVersion, run.romAfter.isEmpty() ? QStringLiteral("N468-1.00") : run.romAfter);
    }
}

TEST(SiteRows, SummaryCountsEachResult)
{
    // The run whose result is None is counted nowhere: five runs, four counted.
    QList<TargetRun> runs{EndedRun(TargetResult::Ok), EndedRun(TargetResult::Ok), EndedRun(TargetResult::Ng),
                          EndedRun(TargetResult::NotStarted), EndedRun(TargetResult::None)};
    EXPECT_EQ(SiteSummary(runs, false, false), QStringLiteral("更新が終わりました: OK 2台、NG 1台、未実行 1台"));
    // The third argument changes only the leading phrase; the counts stay the same.
    EXPECT_EQ(SiteSummary(runs, false, true), QStringLiteral("更新を中止しました: OK 2台、NG 1台、未実行 1台"));
    QList<TargetRun> survey{EndedRun(TargetResult::Found), EndedRun(TargetResult::NotFound),
                            EndedRun(TargetResult::NotSupported), EndedRun(TargetResult::Busy)};
    EXPECT_EQ(SiteSummary(survey, true, false),
              QStringLiteral("調査が終わりました: 検出 1台、見つからない 1台、対象外 1台、使用中 1台"));
    // With no runs there are no counts, and the text ends after the leading phrase.
    EXPECT_EQ(SiteSummary({}, true, true), QStringLiteral("調査を中止しました"));
}

TEST(SiteRows, ImageRomVersionReadsTheVersionRecord)
{
    FirmwareImage image;
    image.SelectTargetDevice(0, kDefaultRomSizeIndex);
    image.ClearImage();
    EXPECT_TRUE(ImageRomVersion(image).isEmpty()) << "an erased image carries none";

    // The built-in image must yield N468-2.00, the version the other tests use in the version box.
    const QByteArray builtIn = EmbeddedFirmwareImage();
    image.WriteAt(
        0, {reinterpret_cast<const std::uint8_t*>(builtIn.constData()), static_cast<std::size_t>(builtIn.size())});
    EXPECT_EQ(ImageRomVersion(image), QStringLiteral("N468-2.00"));

    struct Case {
        QByteArray bytes;
        std::size_t at;
        QString version;
    };
    // WindowSize is the first offset past the window; the last case places its record so that it
    // ends exactly there.
    const std::size_t end = image.WindowSize();
    const Case cases[] = {
        {"ROMVER:N468-3.10", 0x300, "N468-3.10"},
        {"ROMVER:N468\x01"
         "3.10",
         0x300, ""},                      // not printable
        {"ROMVER:N468-3", end - 13, ""},  // cut by the window's end
    };
    for (const Case& c : cases) {
        FirmwareImage other;
        other.SelectTargetDevice(0, kDefaultRomSizeIndex);
        other.ClearImage();
        other.WriteAt(c.at, {reinterpret_cast<const std::uint8_t*>(c.bytes.constData()),
                             static_cast<std::size_t>(c.bytes.size())});
        EXPECT_EQ(ImageRomVersion(other), c.version) << c.bytes.toStdString();
    }
}

TEST(SiteRun, ChildArgumentsComeFromTheSettings)
{
    const FleetTarget target{.address = "127.0.32.5", .port = 10777, .name = "127.0.32.5_10777", .line = 0};
    AppSettings settings;
    // The response wait, keeping the old firmware and the UDP port are the settings these
    // arguments are expected to show.
    settings.run.ResWaitTime = 50;
    settings.run.fKeepOldFirmware = 1;
    settings.network.udpPort = 45001;
    struct Case {
        SiteJob job;
        int jobs;
        QString image;
        QStringList arguments;
    };
    // A survey runs detect, and more than one job adds --udp-local-port 0. An update adds
    // --keep-old-firmware and --res-wait, plus --image when a file is given. A rewrite adds
    // --rewrite and leaves out --keep-old-firmware.
    const Case cases[] = {
        {SiteJob::Survey,
         4,
         {},
         {"detect", "--host", "127.0.32.5", "--port", "10777", "--udp-port", "45001", "--udp-local-port", "0", "--json",
          "--log", "/l/a.log"}},
        {SiteJob::Survey,
         1,
         {},
         {"detect", "--host", "127.0.32.5", "--port", "10777", "--udp-port", "45001", "--json", "--log", "/l/a.log"}},
        {SiteJob::Update,
         4,
         {},
         {"update", "--host", "127.0.32.5", "--port", "10777", "--keep-old-firmware", "--res-wait", "50", "--udp-port",
          "45001", "--udp-local-port", "0", "--json", "--log", "/l/a.log"}},
        {SiteJob::Update,
         2,
         "/l/image.mot",
         {"update", "--host", "127.0.32.5", "--port", "10777", "--image", "/l/image.mot", "--keep-old-firmware",
          "--res-wait", "50", "--udp-port", "45001", "--udp-local-port", "0", "--json", "--log", "/l/a.log"}},
        // A R/W in its boot program runs no firmware worth keeping.
        {SiteJob::Rewrite,
         1,
         {},
         {"update", "--rewrite", "--host", "127.0.32.5", "--port", "10777", "--res-wait", "50", "--udp-port", "45001",
          "--json", "--log", "/l/a.log"}},
    };
    for (const Case& c : cases) {
        SiteRunRequest request{.job = c.job,
                               .settings = settings,
                               .program = "kx4update-cli",
                               .imageFile = c.image,
                               .jobs = c.jobs,
                               .logDir = "/l",
                               .reportFile = {}};
        EXPECT_EQ(SiteChildArguments(request, target, "/l/a.log"), c.arguments)
            << SiteChildArguments(request, target, "/l/a.log").join(' ').toStdString();
        // The setup must carry the same command line as SiteChildArguments, and it is detect-only
        // for a survey alone.
        const FleetRunSetup setup = SiteRunSetup(request);
        EXPECT_EQ(setup.detectOnly, c.job == SiteJob::Survey);
        EXPECT_EQ(setup.jobs, c.jobs);
        // With no image file the setup records the image source as built-in.
        EXPECT_EQ(setup.info.imageSource, c.image.isEmpty() ? QStringLiteral("built-in") : c.image);
        EXPECT_EQ(setup.childArguments(target, "/l/a.log"), c.arguments);
    }
    const QDateTime at(QDate(2026, 12, 14), QTime(4, 5, 6, 78));
    // File and folder names carry the time to the millisecond, zero-padded to three digits, so 78
    // ms is written 078.
    EXPECT_EQ(SiteReportFile("/b", at), QStringLiteral("/b/KX4-site_20261214-040506-078.json"));
    EXPECT_EQ(SiteLogDir("/b", at), QStringLiteral("/b/KX4-site-logs_20261214-040506-078"));
}

// Children that only wait a moment and end: the stop starts none of the waiting ones
// and neither signals nor kills the running one.
TEST(SiteRun, StopStartingLetsTheRunningChildFinish)
{
    QTemporaryDir logs;
    FleetRunSetup setup;
    setup.program = QStringLiteral("/bin/sh");
    // Every child is a shell that sleeps half a second and exits with 7. The test later checks for
    // that code to see that the child ended on its own.
    setup.childArguments = [](const FleetTarget&, const QString&) {
        return QStringList{QStringLiteral("-c"), QStringLiteral("sleep 0.5; exit 7")};
    };
    // One job at a time: when the stop comes, only the first target is running and the other two
    // are waiting.
    setup.jobs = 1;
    setup.logDir = logs.path();
    QList<FleetTarget> targets;
    for (int i = 1; i <= 3; ++i) {
        targets << FleetTarget{.address = QStringLiteral("127.0.32.%1").arg(i),
                               .port = 10777,
                               .name = QStringLiteral("t%1").arg(i),
                               .line = i};
    }
    FleetRun run(targets, setup);
    int done = 0;
    QObject::connect(&run, &FleetRun::AllDone, [&done] { ++done; });
    run.Start();
    // Start launches the first child at once, before any event loop runs.
    ASSERT_TRUE(run.Runs()[0].running);
    run.StopStarting();
    run.StopStarting();  // a second click changes nothing
    // The run is marked interrupted at once but is not done, because one child is still running.
    EXPECT_TRUE(run.Interrupted());
    EXPECT_FALSE(run.Done());
    EXPECT_EQ(run.Runs()[1].result, TargetResult::NotStarted);
    EXPECT_EQ(run.Runs()[2].result, TargetResult::NotStarted);
    QElapsedTimer clock;
    clock.start();
    // Runs the event loop until AllDone arrives. The 30 s bound makes a hung child fail the test
    // instead of hanging it.
    while (done == 0 && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.Runs()[0].exitCode, 7) << "ended by itself, not by a signal";
    EXPECT_FALSE(run.Runs()[0].stopSent);
    EXPECT_EQ(run.Runs()[0].result, TargetResult::Ng) << "no result event: its own failure, not the stop's";
    // The waiting targets never start after the stop.
    EXPECT_FALSE(run.Runs()[1].started);
    EXPECT_FALSE(run.Runs()[2].started);
}

}  // namespace
}  // namespace kx4
