// The ways back out of the boot program, as a script or an operator at a terminal meets
// them: kx4update-cli as a process against the simulated device over loopback. A link
// cut in the middle of a read, a rollback to the simulated R/W's own firmware, a
// write-back that fails while a stop waits, and the Ctrl-C that must be pressed twice
// while the flash is half-written.
#include "CliProcess.h"
#include "UserDataSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>
#include <csignal>
#include <functional>

namespace kx4::test {
namespace {

constexpr int kUnits = 1024;  // 256-byte units of the user area

// Waits (up to two minutes) until the condition holds; false when it never did.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2400 && !condition(); ++i) {
        QThread::msleep(50);
    }
    return condition();
}

QStringList FirmwareCopiesIn(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("KX4-firmware_*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

// A pseudo-terminal whose slave side becomes the tool's stdin: the operator sits at a
// terminal. Signals are sent with kill(), as the terminal's Ctrl-C sends SIGINT.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        char name[256] = {};
        ok_ = ::openpty(&master_, &slave_, name, nullptr, nullptr) == 0;
        slaveName_ = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        if (ok_) {
            ::close(master_);
            ::close(slave_);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return ok_; }
    const QString& SlaveName() const { return slaveName_; }

private:
    bool ok_ = false;
    int master_ = -1;
    int slave_ = -1;
    QString slaveName_;
};

// kx4update-cli with its stdin on `terminal` (none: stdin is not a terminal).
CliResult RunAtTerminal(const QStringList& arguments, const PseudoTerminal* terminal,
                        const std::function<void(QProcess&)>& whileRunning)
{
    QProcess process;
    if (terminal != nullptr) {
        process.setStandardInputFile(terminal->SlaveName());
    }
    process.start(QStringLiteral(KX4_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    whileRunning(process);
    EXPECT_TRUE(process.waitForFinished(300000)) << arguments.join(' ').toStdString();
    CliResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!result.out.isEmpty() && result.out.last().isEmpty()) {
        result.out.removeLast();
    }
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

class BootWaysBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("data")).toLocal8Bit());
    }

    // The simulated R/W with its own default firmware (nothing given to the device).
    void Start(const std::function<void(kx4sim::FaultSettings&)>& faults = {}, bool realTiming = false)
    {
        device = StartDevice(QStringLiteral("127.0.0.171"), 19200, 0,
                             [realTiming](kx4sim::DeviceConfig& config) { config.realTiming = realTiming; });
        if (faults) {
            device->faults().update(faults);
        }
        flashBefore = device->snapshot().flash;
        eepromBefore = device->snapshot().eepromWork;
    }

    QStringList Target(const QString& command) const
    {
        return {command,
                "--host",
                device->config().address.toString(),
                "--port",
                QString::number(device->tcpPort()),
                "--udp-port",
                QString::number(device->udpPort()),
                "--res-wait",
                "50"};
    }

    // The R/W runs its own old firmware again and its firmware answers: nothing written.
    void ExpectRestartedUntouched()
    {
        const kx4sim::Snapshot after = device->snapshot();
        EXPECT_EQ(after.mode, kx4sim::DeviceMode::Firmware);
        EXPECT_EQ(after.counters.restarts, 1);
        EXPECT_EQ(after.counters.eraseCommands, 0);
        EXPECT_EQ(after.counters.programmedUnits, 0);
        EXPECT_EQ(after.counters.eepromWrites, 0);
        EXPECT_EQ(after.eepromWork, eepromBefore);
        EXPECT_EQ(after.romVersion, "N468-1.00");
        EXPECT_TRUE(after.flash == flashBefore);
        const CliResult detect = RunCliProcess(Target("detect").mid(0, 7));
        EXPECT_EQ(detect.exitCode, 0) << "the firmware answers: " << detect.err.toStdString();
        EXPECT_TRUE(detect.out.contains(QStringLiteral("ROM Version : N468-1.00")))
            << detect.out.join('\n').toStdString();
    }

    QTemporaryDir work;
    std::unique_ptr<kx4sim::SimulatedDevice> device;
    QByteArray flashBefore;
    QByteArray eepromBefore;
};

// The device server drops the link halfway through a memory read's reply: no file, and
// the R/W is brought back to its firmware over a new connection before its firmware is
// asked anything.
TEST_F(BootWaysBack, AReadCutHalfwayRestartsTheRwOverANewConnection)
{
    struct Case {
        const char* name;
        QStringList extra;
        QStringList expectedLines;
    };
    const QString oldFile = work.filePath(QStringLiteral("old.mot"));
    const Case cases[] = {
        {"read-flash",
         {"--out", oldFile},
         {QStringLiteral("リード     : NG"), QStringLiteral("ROM Verision : N468-1.00")}},
        {"update --keep-old-firmware",
         {"--keep-old-firmware"},
         {QStringLiteral("リード     : NG"),
          QStringLiteral("元のファームウェアを保存できなかったため、イレースせずに終了します。"
                         "R/Wのファームウェアは元のままです。"),
          QStringLiteral("ROM Verision : N468-1.00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start([](kx4sim::FaultSettings& f) { f.closeLinkInMemoryRead = 300; });
        const QString command = QString::fromLatin1(c.name).section(' ', 0, 0);
        const CliResult run = RunCliProcess(Target(command) << c.extra);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(oldFile));
        EXPECT_TRUE(FirmwareCopiesIn(work.path()).isEmpty());
        qsizetype at = 0;
        for (const QString& line : c.expectedLines) {
            at = run.out.indexOf(line, at);
            EXPECT_GE(at, 0) << line.toStdString() << "\n" << run.out.join('\n').toStdString();
        }
        EXPECT_FALSE(run.out.contains(QStringLiteral("NG: Restart")));
        if (command == QStringLiteral("read-flash")) {
            EXPECT_FALSE(run.out.contains(QStringLiteral("R/Wの電源を入れ直してください。"))) << "it runs again";
        }
        EXPECT_GE(device->snapshot().counters.memoryReads, 300);
        EXPECT_LT(device->snapshot().counters.memoryReads, kUnits);
        ExpectRestartedUntouched();
    }
}

// A boot program that takes no restart even over a new connection: the tool says so and
// asks for a power cycle, and never sends the firmware's ROM version query into it.
TEST_F(BootWaysBack, ABootProgramThatTakesNoRestartIsReportedWithThePowerCycleAdvice)
{
    Start([](kx4sim::FaultSettings& f) {
        f.closeLinkInMemoryRead = 10;
        f.silentBootCommands = {0x9D};
    });
    const QString oldFile = work.filePath(QStringLiteral("old.mot"));
    const CliResult run = RunCliProcess(Target("read-flash") << "--out" << oldFile);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    EXPECT_EQ(run.out.mid(run.out.size() - 5),
              (QStringList{QStringLiteral("NG: Restart"), QStringLiteral("ファームウェアの読み出しに失敗しました。"),
                           QString(), QStringLiteral("R/Wの接続、設定を確認してください。"),
                           QStringLiteral("R/Wの電源を入れ直してください。")}))
        << run.out.join('\n').toStdString();
    EXPECT_FALSE(std::any_of(run.out.begin(), run.out.end(),
                             [](const QString& line) { return line.startsWith(QStringLiteral("ROM Verision")); }));
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.mode, kx4sim::DeviceMode::Boot);
    EXPECT_EQ(after.counters.restarts, 0);
    EXPECT_EQ(after.counters.tcpConnects, 1 + 2 + 1)
        << "the in-use check before the first setup write, the search, the boot-mode speed and one reconnect";
    EXPECT_TRUE(after.flash == flashBefore);
}

// The documented way back, as the README writes it, from the simulated R/W's own
// firmware: what read-flash or --keep-old-firmware kept is written back without
// --allow-foreign-image and the flash is as it was.
TEST_F(BootWaysBack, TheRollbackOfADefaultSimulatorWorksAsWritten)
{
    for (const bool keepOld : {false, true}) {
        SCOPED_TRACE(keepOld ? "update --keep-old-firmware" : "read-flash");
        Start();
        QString kept = work.filePath(QStringLiteral("old-%1.mot").arg(keepOld));
        if (keepOld) {
            const CliResult update = RunCliProcess(Target("update") << "--keep-old-firmware");
            ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
            const QStringList copies = FirmwareCopiesIn(work.filePath(QStringLiteral("data")));
            ASSERT_EQ(copies.size(), 1);
            kept = copies.first();
        } else {
            const CliResult read = RunCliProcess(Target("read-flash") << "--out" << kept);
            ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
            const CliResult update = RunCliProcess(Target("update"));
            ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
        }
        ASSERT_EQ(device->snapshot().romVersion, "N468-2.00");

        const CliResult back = RunCliProcess(Target("update") << "--image" << kept);
        ASSERT_EQ(back.exitCode, 0) << back.out.join('\n').toStdString() << back.err.toStdString();
        const kx4sim::Snapshot after = device->snapshot();
        EXPECT_TRUE(after.flash == flashBefore) << "byte for byte";
        EXPECT_EQ(after.romVersion, "N468-1.00");
        EXPECT_TRUE(after.eepromSettingsKept);
        QFile::remove(kept);
    }
}

// A stop held over the write-back does not cut it; when the write-back then fails on
// its own, that is the update's NG, exit 1, the stop only noted.
TEST_F(BootWaysBack, AWriteBackRefusedUnderAHeldStopIsNgNotInterrupted)
{
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "terminal");
        Start([](kx4sim::FaultSettings& f) {
            f.eepromReplyDelay = std::chrono::milliseconds(300);
            f.refuseEepromWrite = 3;
        });
        QStringList arguments = Target("update");
        if (json) {
            arguments << "--json";
        }
        const CliResult run = RunCliProcess(arguments, [this](QProcess& process) {
            ASSERT_TRUE(WaitFor([this] { return device->snapshot().counters.eepromInits == 1; }));
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        });
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("kx4update-cli: finishing the write-back of the R/W's settings, then stopping\n")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("kx4update-cli: stopped after the update had ended NG\n")));
        EXPECT_FALSE(run.err.contains(QStringLiteral("interrupted")));
        if (json) {
            const QList<QJsonObject> events = ParseEventLines(run.out);
            ASSERT_FALSE(events.isEmpty());
            const QJsonObject result = events.last();
            EXPECT_EQ(result.value("result"), "NG");
            EXPECT_EQ(result.value("exitCode").toInt(), 1);
            EXPECT_EQ(result.value("failureCode").toInt(), 0) << "not 5: the stop cut nothing";
            EXPECT_EQ(result.value("failingStep"), "restart");
            EXPECT_EQ(result.value("stopRequested"), true);
        } else {
            EXPECT_TRUE(run.out.contains(QStringLiteral("FLASH DATA : NG")));
        }
        EXPECT_EQ(device->snapshot().counters.eepromWrites, 2) << "the third refused, none after";
    }
}

// While the flash is written, one Ctrl-C at a terminal only warns, two abort, and every
// other stop (SIGTERM; a Ctrl-C without a terminal) stops at once as before.
TEST_F(BootWaysBack, DuringTheWriteACtrlCAtATerminalMustBePressedTwice)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    struct Case {
        const char* name;
        bool atTerminal;
        QList<int> signalsSent;
        int exitCode;
        bool warned;
    };
    const Case cases[] = {
        {"one Ctrl-C", true, {SIGINT}, 0, true},
        {"two Ctrl-C", true, {SIGINT, SIGINT}, 130, true},
        {"SIGTERM", true, {SIGTERM}, 130, false},
        {"Ctrl-C without a terminal", false, {SIGINT}, 130, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({}, true);  // the serial line's own pace: the write takes seconds
        int unitsAtSignal = 0;
        const CliResult run =
            RunAtTerminal(Target("update"), c.atTerminal ? &terminal : nullptr, [&](QProcess& process) {
                ASSERT_TRUE(WaitFor([this] { return device->snapshot().counters.programmedUnits >= 20; }));
                unitsAtSignal = device->snapshot().counters.programmedUnits;
                for (const int signal : c.signalsSent) {
                    ::kill(static_cast<pid_t>(process.processId()), signal);
                    QThread::msleep(300);
                }
            });
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // One line: what aborting leaves, how to abort, and the way back for this R/W (the
        // update command in re-write mode, with whatever options its advice carries).
        const QString warning = QStringLiteral(
                                    "kx4update-cli: aborting now leaves the R/W half-written in its boot program; "
                                    "press Ctrl-C again within 5 seconds to abort. The way back: switch the R/W off "
                                    "and on, then run: kx4update-cli update --rewrite --host 127.0.0.171 --port %1")
                                    .arg(device->tcpPort());
        EXPECT_EQ(run.err.count(warning), c.warned ? 1 : 0) << run.err.toStdString();
        if (c.warned) {
            EXPECT_TRUE(run.err.mid(run.err.indexOf(warning)).contains(QLatin1Char('\n')));
        }
        const kx4sim::Snapshot after = device->snapshot();
        if (c.exitCode == 0) {
            EXPECT_EQ(after.romVersion, "N468-2.00");
            EXPECT_TRUE(after.eepromSettingsKept);
            EXPECT_FALSE(run.err.contains(QStringLiteral("interrupted")));
        } else {
            EXPECT_TRUE(run.err.endsWith(QStringLiteral("kx4update-cli: interrupted\n"))) << run.err.toStdString();
            EXPECT_LT(after.counters.programmedUnits, 300) << "stopped in the write";
            EXPECT_LE(after.counters.programmedUnits, unitsAtSignal + 60);
        }
    }
}

// A stop while --keep-old-firmware reads: the read ends, nothing is erased, and the
// R/W runs its old firmware again before the run ends as interrupted.
TEST_F(BootWaysBack, AStopWhileTheOldFirmwareIsReadRestartsTheRwBeforeItStops)
{
    Start({}, true);  // the serial line's own pace: the read takes half a minute
    const CliResult run = RunCliProcess(Target("update") << "--keep-old-firmware", [this](QProcess& process) {
        ASSERT_TRUE(WaitFor([this] { return device->snapshot().counters.memoryReads >= 20; }));
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    });
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("kx4update-cli: restarting the R/W, then stopping\n")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("kx4update-cli: interrupted\n")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("リード     : 中断"))) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("中断したため、イレースせずに終了します。R/Wのファームウェアは元のままです。")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("ROM Verision : N468-1.00")));
    EXPECT_TRUE(FirmwareCopiesIn(work.path()).isEmpty());
    ExpectRestartedUntouched();
}

// The fleet decides for its children (they run in process groups of their own): the
// same rule, the warning naming the command that brings back the reader being written.
TEST_F(BootWaysBack, TheFleetAsksForASecondCtrlCWhileAReaderIsWritten)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        Start({}, true);
        QFile targets(work.filePath(QStringLiteral("targets.txt")));
        ASSERT_TRUE(targets.open(QIODevice::WriteOnly | QIODevice::Truncate));
        targets.write(QStringLiteral("127.0.0.171:%1 a\n").arg(device->tcpPort()).toUtf8());
        targets.close();
        const CliResult run = RunAtTerminal(
            {"fleet", "--targets", targets.fileName(), "--udp-port", QString::number(device->udpPort()), "--res-wait",
             "50", "--log-dir", work.filePath(QStringLiteral("logs-%1").arg(presses))},
            &terminal, [&](QProcess& process) {
                ASSERT_TRUE(WaitFor([this] { return device->snapshot().counters.programmedUnits >= 20; }));
                for (int i = 0; i < presses; ++i) {
                    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                    QThread::msleep(300);
                }
            });
        const QString warning = QStringLiteral(
                                    "kx4update-cli: aborting now leaves the R/W half-written in its boot program; "
                                    "press Ctrl-C again within 5 seconds to abort. The way back: switch the R/W off "
                                    "and on, then run: kx4update-cli update --rewrite --host 127.0.0.171 --port %1 ")
                                    .arg(device->tcpPort());
        EXPECT_EQ(run.err.count(warning), 1) << run.err.toStdString();
        if (presses == 1) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
            EXPECT_TRUE(device->snapshot().eepromSettingsKept);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QStringLiteral("kx4update-cli: interrupted; stopped: ")))
                << run.err.toStdString();
            EXPECT_LT(device->snapshot().counters.programmedUnits, 300);
        }
    }
}

}  // namespace
}  // namespace kx4::test

int main(int argc, char** argv)
{
    kx4::test::SandboxUserData();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
