// The fleet runner's report as the run goes, with shell children that print step events
// as a child update does: every change reaches the file, though a burst of them does not
// rewrite it once each; a stop and the run's end are written at once.
#include "FleetRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx4 {
namespace {

constexpr int kWaitMs = 60000;

QList<FleetTarget> Targets(int count)
{
    QList<FleetTarget> targets;
    for (int i = 0; i < count; ++i) {
        FleetTarget target;
        target.address = QStringLiteral("192.0.2.%1").arg(i + 1);
        target.port = 10777;
        target.name = QStringLiteral("t%1").arg(i + 1);
        target.line = i + 1;
        targets << target;
    }
    return targets;
}

// Children that run SCRIPT in sh; its first argument is the target's name.
FleetRunSetup ShellSetup(const QTemporaryDir& dir, const QString& script, int jobs)
{
    FleetRunSetup setup;
    setup.program = QStringLiteral("/bin/sh");
    setup.childArguments = [script](const FleetTarget& target, const QString&) {
        return QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"), target.name};
    };
    setup.jobs = jobs;
    setup.logDir = dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(setup.logDir);
    setup.reportFile = dir.filePath(QStringLiteral("report.json"));
    return setup;
}

QJsonObject ReadReport(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The "state" of every target in the report file, in its order.
QStringList States(const QString& path)
{
    QStringList states;
    for (const auto& target : ReadReport(path).value(QStringLiteral("targets")).toArray()) {
        states << target.toObject().value(QStringLiteral("state")).toString();
    }
    return states;
}

// Runs the event loop until DONE holds (checked every 10 ms) or kWaitMs have passed.
bool RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    poll.start(10);
    loop.exec();
    return done();
}

// A step event and then a wait for the file "go" beside the report (at most a minute).
const QString kStepThenWait = QStringLiteral(
    "echo '{\"event\":\"step\",\"step\":\"write\"}'; "
    "i=0; while [ ! -e \"$GO\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done");

TEST(FleetRunReport, EveryChildsStepReachesTheFileThoughEachChangeIsNotWrittenAtOnce)
{
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    qputenv("GO", go.toLocal8Bit());
    FleetRun runner(Targets(8), ShellSetup(dir, kStepThenWait, 8));
    const QString report = runner.Setup().reportFile;
    runner.Start();
    const QStringList writing(8, QStringLiteral("running: write"));
    EXPECT_TRUE(RunUntil([&] { return States(report) == writing; })) << States(report).join(", ").toStdString();

    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(RunUntil([&] { return runner.Done(); }));
    // The last end is written at once, with no interval to wait for.
    EXPECT_EQ(States(report), QStringList(8, QStringLiteral("ended")));
    const QJsonArray targets = ReadReport(report).value(QStringLiteral("targets")).toArray();
    for (const auto& target : targets) {
        EXPECT_EQ(target.toObject().value(QStringLiteral("result")).toString(), QStringLiteral("NG"))
            << "a child that gave no result";
    }
    qunsetenv("GO");
}

TEST(FleetRunReport, ABurstOfStepsRewritesTheReportFarLessOftenThanItChanges)
{
    // 200 steps from each of 8 children as fast as sh prints them.
    const QString script = QStringLiteral(
        "i=0; while [ $i -lt 200 ]; do echo \"{\\\"event\\\":\\\"step\\\",\\\"step\\\":\\\"s$i\\\"}\"; "
        "i=$((i+1)); done");
    QTemporaryDir dir;
    FleetRun runner(Targets(8), ShellSetup(dir, script, 8));
    int changes = 0;
    QObject::connect(&runner, &FleetRun::StateChanged, [&changes] { ++changes; });
    runner.Start();
    ASSERT_TRUE(RunUntil([&] { return runner.Done(); }));
    EXPECT_GE(changes, 8 * 200) << "every step is a change";
    EXPECT_LT(runner.ReportWrites(), changes / 4) << changes << " changes";
    EXPECT_EQ(States(runner.Setup().reportFile), QStringList(8, QStringLiteral("ended")));
    for (const TargetRun& run : runner.Runs()) {
        // Every step taken in order, after the runner's own "start"; the last one current.
        ASSERT_EQ(run.stepsDone.size(), 200);
        EXPECT_EQ(run.stepsDone.first(), QStringLiteral("start"));
        EXPECT_EQ(run.stepsDone.last(), QStringLiteral("s198"));
        EXPECT_EQ(run.step, QStringLiteral("s199"));
    }
}

TEST(FleetRunReport, AStopAndTheRunnersEndWriteWhatWasHeldBack)
{
    struct Case {
        const char* name;
        bool interrupt;  // else the runner is destroyed while its children wait
    };
    for (const Case& c : {Case{"stop", true}, Case{"runner destroyed", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        qputenv("GO", dir.filePath(QStringLiteral("go")).toLocal8Bit());
        // Many targets, one at a time: the longest interval between two writes.
        auto runner = std::make_unique<FleetRun>(Targets(300), ShellSetup(dir, kStepThenWait, 1));
        ASSERT_EQ(FleetRun::ReportIntervalMs(300), FleetRun::kMaxReportIntervalMs);
        const QString report = runner->Setup().reportFile;
        runner->Start();
        ASSERT_TRUE(RunUntil([&] { return runner->Runs().at(0).step == QStringLiteral("write"); }));
        if (c.interrupt) {
            runner->Interrupt();
            const QJsonObject written = ReadReport(report);
            EXPECT_TRUE(written.value(QStringLiteral("interrupted")).toBool());
            const QJsonArray targets = written.value(QStringLiteral("targets")).toArray();
            ASSERT_EQ(targets.size(), 300);
            EXPECT_EQ(targets.at(0).toObject().value(QStringLiteral("state")).toString(),
                      QStringLiteral("running: write"));
            EXPECT_EQ(targets.at(1).toObject().value(QStringLiteral("state")).toString(),
                      QStringLiteral("not started"));
            // A shell keeps the stop blocked, as the runner starts every child: it ends by itself.
            QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
            EXPECT_TRUE(RunUntil([&] { return runner->Done(); }));
            EXPECT_EQ(States(report).first(), QStringLiteral("ended"));
        } else {
            runner.reset();
            EXPECT_EQ(States(report).first(), QStringLiteral("running: write"));
        }
        qunsetenv("GO");
    }
}

}  // namespace
}  // namespace kx4
