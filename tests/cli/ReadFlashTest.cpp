// read-flash and update --keep-old-firmware as a script runs them: kx4update-cli as a
// process against the simulated device over loopback, judged by its exit code, its
// lines, the files it leaves and the simulated R/W's flash, EEPROM and counters.
#include "CliProcess.h"
#include "FirmwareFileLoader.h"
#include "FirmwareImage.h"
#include "Settings.h"
#include "UserDataSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>

namespace kx4::test {
namespace {

constexpr int kUserAreaBytes = 0x40000;
constexpr int kUnitBytes = 256;
constexpr int kUnits = kUserAreaBytes / kUnitBytes;
constexpr int kProgrammedBytes = 0x3C000;  // the top 16 KiB stay with the R/W's own boot code
const QByteArray kOldRomVersion = "N468-0.90";

// An old firmware no generator of the simulated device would make: random bytes, this
// R/W's program-mode entry code and a ROM version, and two runs of erased units (which
// an S-record file leaves out).
QByteArray RandomOldFirmware()
{
    QByteArray flash(kUserAreaBytes, Qt::Uninitialized);
    QRandomGenerator random(0x4B58);
    for (char& byte : flash) {
        byte = static_cast<char>(random.bounded(256));
    }
    flash.replace(0x100, 10, QByteArray("408351976") + '\0');
    flash.replace(0x200, 16, "ROMVER:" + kOldRomVersion);
    flash.replace(0x20000, 8 * kUnitBytes, QByteArray(8 * kUnitBytes, '\xFF'));
    flash.replace(0x3F000, kUnitBytes, QByteArray(kUnitBytes, '\xFF'));
    return flash;
}

// What a firmware file puts into the default flash window, loaded as --image loads it;
// empty when it does not load.
QByteArray LoadedWindow(const QString& path)
{
    FirmwareImage image;
    image.SelectTargetDevice(kCpuRX231, kDefaultRomSizeIndex);
    image.ClearImage();
    FirmwareFileLoader loader(image, {}, {});
    const FirmwareLoadResult loaded = loader.LoadFirmwareFile(path);
    if (loaded.result != 1) {
        ADD_FAILURE() << path.toStdString() << " does not load: " << loaded.failureReason.toStdString();
        return {};
    }
    const auto bytes = image.Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Waits (up to a minute) until the condition holds; false when it never did.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1200 && !condition(); ++i) {
        QThread::msleep(50);
    }
    return condition();
}

// Every firmware copy under `folder`.
QStringList FirmwareCopiesIn(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("KX4-firmware_*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

class ReadFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        // The backups folder of this test's runs: the children inherit it.
        qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("data")).toLocal8Bit());
    }

    void Start(const std::function<void(kx4sim::FaultSettings&)>& faults = {}, bool realTiming = false)
    {
        device = StartDevice(QStringLiteral("127.0.0.22"), 19200, 0, [this, realTiming](kx4sim::DeviceConfig& config) {
            config.flash = oldFirmware;
            config.romVersion = kOldRomVersion;
            config.realTiming = realTiming;
        });
        if (faults) {
            device->faults().update(faults);
        }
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

    CliResult Run(const QStringList& arguments, const std::function<void(QProcess&)>& whileRunning = {})
    {
        return RunCliProcess(arguments, whileRunning);
    }

    // The R/W runs its old firmware again, nothing written into it.
    void ExpectUntouchedAndRunning()
    {
        const kx4sim::Snapshot after = device->snapshot();
        EXPECT_EQ(after.mode, kx4sim::DeviceMode::Firmware);
        EXPECT_EQ(after.counters.restarts, 1) << "restarted once, as after an update";
        EXPECT_EQ(after.counters.eraseCommands, 0);
        EXPECT_EQ(after.counters.programmedUnits, 0);
        EXPECT_EQ(after.counters.eepromWrites, 0);
        EXPECT_EQ(after.counters.eepromInits, 0);
        EXPECT_EQ(after.eepromWork, eepromBefore);
        EXPECT_EQ(after.romVersion, kOldRomVersion);
        EXPECT_TRUE(after.flash == oldFirmware);
    }

    QString DataHome() const { return work.filePath(QStringLiteral("data")); }

    QTemporaryDir work;
    QByteArray oldFirmware = RandomOldFirmware();
    QByteArray eepromBefore;
    std::unique_ptr<kx4sim::SimulatedDevice> device;
};

TEST_F(ReadFlash, ARandomOldFirmwareComesBackByteForByteThroughItsFile)
{
    Start();
    const QString oldFile = work.filePath(QStringLiteral("old.mot"));
    const CliResult read = Run(Target("read-flash") << "--out" << oldFile);
    ASSERT_EQ(read.exitCode, 0) << read.out.join('\n').toStdString() << read.err.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("リード     : OK")));
    EXPECT_TRUE(read.out.contains(QStringLiteral("Firmware file : ") + oldFile));
    EXPECT_TRUE(read.out.contains(QStringLiteral("ROM Verision : N468-0.90")));
    EXPECT_EQ(read.out.mid(read.out.size() - 2),
              (QStringList{QStringLiteral("ファームウェアの読み出しが正常に終了しました。"), QString()}));
    EXPECT_EQ(device->snapshot().counters.memoryReads, kUnits) << "every unit once, the kept top included";
    ExpectUntouchedAndRunning();

    QFile file(oldFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QByteArray header = QByteArray::fromHex(text.left(text.indexOf('\n')).trimmed().mid(8).chopped(2));
    EXPECT_TRUE(header.startsWith("KX4 ROM N468-0.90 ")) << header.toStdString();
    EXPECT_EQ(text.count("\nS3"), (kUnits - 9) * kUnitBytes / 32) << "32 bytes a record, erased units left out";
    EXPECT_TRUE(LoadedWindow(oldFile) == oldFirmware);

    // The new firmware replaces it; the old one goes back from the file.
    const CliResult update = Run(Target("update"));
    ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
    EXPECT_FALSE(device->snapshot().flash.left(kProgrammedBytes) == oldFirmware.left(kProgrammedBytes));

    const CliResult back = Run(Target("update") << "--image" << oldFile);
    ASSERT_EQ(back.exitCode, 0) << back.out.join('\n').toStdString() << back.err.toStdString();
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_TRUE(after.flash == oldFirmware) << "byte for byte, the erased units and the kept top included";
    EXPECT_EQ(after.romVersion, kOldRomVersion);
    EXPECT_TRUE(after.eepromSettingsKept);
    EXPECT_EQ(after.eepromWork.size(), eepromBefore.size());
}

TEST_F(ReadFlash, AnIntelHexFileLoadsAsTheSameImageAndAnExistingFileIsReplacedWhole)
{
    Start();
    const QString hexFile = work.filePath(QStringLiteral("old.HEX"));
    QFile stale(hexFile);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(1 << 20, 'x'));  // longer than the new file: nothing of it may stay
    stale.close();
    const CliResult read = Run(Target("read-flash") << "--out" << hexFile);
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    QFile file(hexFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().trimmed().endsWith(":00000001FF")) << "the end record, nothing of the old file after it";
    EXPECT_TRUE(LoadedWindow(hexFile) == oldFirmware);
    ExpectUntouchedAndRunning();
}

TEST_F(ReadFlash, JsonEventsHaveAReadStepWithProgressAndTheFileInTheResult)
{
    Start();
    const QString oldFile = work.filePath(QStringLiteral("old.mot"));
    const CliResult run = Run(Target("read-flash") << "--out" << oldFile << "--json");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> events = ParseEventLines(run.out);
    QStringList steps;
    QList<int> readPercents;
    for (const QJsonObject& event : events) {
        if (event.value("event") == "step") {
            steps << event.value("step").toString();
        }
        if (event.value("event") == "progress" && event.value("step") == "read") {
            readPercents << event.value("percent").toInt();
        }
    }
    EXPECT_EQ(steps, (QStringList{"detect", "entry", "setup", "id-check", "read"}));
    // Rising up to 100: the last value of the read is sent although it is the last step.
    const qsizetype full = readPercents.indexOf(100);
    ASSERT_GE(full, 1) << "a few steps of progress, then 100";
    EXPECT_TRUE(std::is_sorted(readPercents.begin(), readPercents.begin() + full));
    const QJsonObject result = events.last();
    EXPECT_EQ(result.value("event"), "result");
    EXPECT_EQ(result.value("command"), "read-flash");
    EXPECT_EQ(result.value("result"), "OK");
    EXPECT_EQ(result.value("file"), oldFile);
    EXPECT_EQ(result.value("romVersionAfter"), "N468-0.90");
    EXPECT_TRUE(result.value("failingStep").isNull());
}

// A memory read that cannot be completed within its tries is an error, never a file with holes.
TEST_F(ReadFlash, AMemoryReadWithAWrongChecksumOrCutShortEndsNgWithoutAFileAndTheRwRestarted)
{
    for (const kx4sim::MemReadFault fault : {kx4sim::MemReadFault::WrongChecksum, kx4sim::MemReadFault::Short}) {
        SCOPED_TRACE(static_cast<int>(fault));
        Start([fault](kx4sim::FaultSettings& f) {
            f.memReadFault = fault;
            f.memReadFaultAfter = 700;  // units 0..699 read well, then every read fails
        });
        const QString oldFile = work.filePath(QStringLiteral("old.mot"));
        const CliResult run = Run(Target("read-flash") << "--out" << oldFile);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(QFileInfo::exists(oldFile));
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no temporary left";
        EXPECT_TRUE(run.out.contains(QStringLiteral("リード     : NG")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("R/Wのファームウェアを読み出せません (アドレス FFFEBC00)")))
            << run.out.join('\n').toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("ファイルは作成していません。")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("ファームウェアの読み出しに失敗しました。")));
        EXPECT_EQ(device->snapshot().counters.memoryReads, 700 + 3) << "three tries of the failing unit, no more";
        ExpectUntouchedAndRunning();
    }
}

// The link drops at every memory read: nothing is kept, and the restart reaches the
// boot program over a new connection, so the R/W runs its old firmware again.
TEST_F(ReadFlash, ALinkThatDropsDuringTheReadEndsNgWithoutAFileAndTheRwRestarted)
{
    Start([](kx4sim::FaultSettings& f) { f.closeLinkOnBootCommand = 0x52; });
    const QString oldFile = work.filePath(QStringLiteral("old.mot"));
    const CliResult run = Run(Target("read-flash") << "--out" << oldFile);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    EXPECT_TRUE(run.out.contains(QStringLiteral("リード     : NG"))) << run.out.join('\n').toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("NG: Restart")));
    EXPECT_EQ(run.out.mid(run.out.size() - 4),
              (QStringList{QStringLiteral("ROM Verision : N468-0.90"),
                           QStringLiteral("ファームウェアの読み出しに失敗しました。"), QString(),
                           QStringLiteral("R/Wの接続、設定を確認してください。")}))
        << "running its firmware again: no power cycle";
    ExpectUntouchedAndRunning();
}

TEST_F(ReadFlash, CtrlCEndsTheReadWithoutAFileAndRestartsTheRw)
{
    Start({}, true);  // the serial line's own pace: the read takes half a minute
    int readsAtSignal = 0;
    const QString oldFile = work.filePath(QStringLiteral("old.mot"));
    const CliResult run = Run(Target("read-flash") << "--out" << oldFile, [&](QProcess& process) {
        ASSERT_TRUE(WaitFor([this] { return device->counters().memoryReads >= 20; }));
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        readsAtSignal = device->counters().memoryReads;
    });

    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    EXPECT_TRUE(run.err.contains("kx4update-cli: restarting the R/W, then stopping\n")) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith("kx4update-cli: interrupted\n")) << run.err.toStdString();
    // A stop, and no fault of the R/W or of its connection.
    EXPECT_TRUE(run.out.contains(QStringLiteral("リード     : 中断"))) << run.out.join('\n').toStdString();
    EXPECT_EQ(run.out.mid(run.out.size() - 3),
              (QStringList{QStringLiteral("ROM Verision : N468-0.90"),
                           QStringLiteral("ファームウェアの読み出しを中断しました。"), QString()}));
    EXPECT_FALSE(run.out.contains(QStringLiteral("R/Wの接続、設定を確認してください。")));
    // At line speed a unit takes about 23 ms: the read ends within a few of them.
    EXPECT_LE(device->snapshot().counters.memoryReads, readsAtSignal + 40) << "the read ended at the stop";
    ExpectUntouchedAndRunning();
}

TEST_F(ReadFlash, AFileThatCannotBeWrittenThereIsRefusedBeforeTheRwIsTouched)
{
    Start();
    QFile blocker(work.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir(work.path()).mkpath(QStringLiteral("dir.mot"));
    const struct {
        const char* out;
        const char* reason;
    } cases[] = {
        {"missing/old.mot", "フォルダがありません"},
        {"file/old.mot", "フォルダがありません"},  // below a regular file: refused to root as well
        {"dir.mot", "ファイルではないため、書き込めません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const CliResult run = Run(Target("read-flash") << "--out" << work.filePath(QString::fromUtf8(c.out)));
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("エラー: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();

        const CliResult json =
            Run(Target("read-flash") << "--out" << work.filePath(QString::fromUtf8(c.out)) << "--json");
        EXPECT_EQ(json.exitCode, 4);
        const QList<QJsonObject> events = ParseEventLines(json.out);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().value("result"), "NG");
        EXPECT_EQ(events.last().value("failingStep"), "output-file") << "its own step, not the settings backup's";
    }
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.counters.tcpConnects, 0) << "refused before the search";
    EXPECT_EQ(after.counters.udpQueries, 0);
    EXPECT_EQ(after.counters.bootEntries, 0);
    EXPECT_EQ(after.counters.memoryReads, 0);
}

TEST_F(ReadFlash, UpdateKeepsTheOldFirmwareBesideTheSettingsBackupsBeforeTheErase)
{
    Start();
    const CliResult run = Run(Target("update") << "--keep-old-firmware");
    ASSERT_EQ(run.exitCode, 0) << run.out.join('\n').toStdString() << run.err.toStdString();
    const QStringList copies = FirmwareCopiesIn(DataHome());
    ASSERT_EQ(copies.size(), 1);
    const QString copy = copies.first();
    EXPECT_TRUE(
        copy.contains(QStringLiteral("/settings-backups/KX4-firmware_127.0.0.22_%1_N468-0.90_").arg(device->tcpPort())))
        << copy.toStdString();
    EXPECT_TRUE(LoadedWindow(copy) == oldFirmware) << "every non-blank unit as it was, the rest erased";

    // The log names the file and how to write it back, between the ID check and the erase.
    const int idCheck = run.out.indexOf(QStringLiteral("ID照合     : OK"));
    const int kept = run.out.indexOf(QStringLiteral("元のファームウェア: ") + copy);
    const int readOk = run.out.indexOf(QStringLiteral("リード     : OK"));
    const int erased = run.out.indexOf(QStringLiteral("イレース   : OK"));
    ASSERT_GE(kept, 0) << run.out.join('\n').toStdString();
    EXPECT_LT(idCheck, kept);
    EXPECT_LT(kept, readOk);
    EXPECT_LT(readOk, erased);
    EXPECT_EQ(run.out.at(kept + 1),
              QStringLiteral("書き戻すには: ウィンドウにこのファイルをドロップして［アップデート］、"
                             "またはコマンドライン: kx4update-cli update --host 127.0.0.22 --port %1 --image %2 "
                             "--keep-old-firmware --res-wait 50 --udp-port %3")
                  .arg(device->tcpPort())
                  .arg(copy)
                  .arg(device->udpPort()));
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.romVersion, "N468-2.00");
    EXPECT_TRUE(after.eepromSettingsKept);

    // The advised command puts the old firmware back.
    const CliResult back = Run(Target("update") << "--image" << copy);
    ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
    EXPECT_TRUE(device->snapshot().flash == oldFirmware);
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
}

TEST_F(ReadFlash, UpdateWithKeepOldFirmwareReportsTheReadStepAndTheCopyInJson)
{
    Start();
    const CliResult run = Run(Target("update") << "--keep-old-firmware"
                                               << "--json");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> events = ParseEventLines(run.out);
    QStringList steps;
    int readProgress = 0;
    for (const QJsonObject& event : events) {
        if (event.value("event") == "step") {
            steps << event.value("step").toString();
        }
        if (event.value("event") == "progress" && event.value("step") == "read") {
            ++readProgress;
        }
    }
    EXPECT_EQ(steps, (QStringList{"detect", "entry", "setup", "id-check", "read", "erase", "write", "verify"}));
    EXPECT_GE(readProgress, 2);
    const QStringList copies = FirmwareCopiesIn(DataHome());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(events.last().value("oldFirmware").toString(), copies.first());
}

// The old firmware is never lost: what cannot be kept is not erased.
TEST_F(ReadFlash, UpdateErasesNothingWhenTheOldFirmwareCannotBeKept)
{
    // A memory read that fails.
    Start([](kx4sim::FaultSettings& f) { f.memReadFault = kx4sim::MemReadFault::WrongChecksum; });
    const CliResult unread = Run(Target("update") << "--keep-old-firmware");
    EXPECT_EQ(unread.exitCode, 1);
    EXPECT_TRUE(unread.out.contains(QStringLiteral("リード     : NG"))) << unread.out.join('\n').toStdString();
    EXPECT_TRUE(unread.out.contains(QStringLiteral(
        "元のファームウェアを保存できなかったため、イレースせずに終了します。R/Wのファームウェアは元のままです。")));
    EXPECT_TRUE(unread.out.contains(QStringLiteral("ROM Verision : N468-0.90")));
    EXPECT_TRUE(FirmwareCopiesIn(DataHome()).isEmpty());
    ExpectUntouchedAndRunning();

    // The backups folder gives way after the check, while the R/W is read.
    Start();
    const QString folder = DataHome();
    const CliResult unwritten = Run(Target("update") << "--keep-old-firmware", [&](QProcess&) {
        ASSERT_TRUE(WaitFor([this] { return device->counters().memoryReads >= 1; }));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);  // the folder's path now a regular file: nothing goes below it, root or not
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    });
    EXPECT_EQ(unwritten.exitCode, 1);
    EXPECT_TRUE(std::any_of(unwritten.out.begin(), unwritten.out.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("R/Wのファームウェアを保存できません: "));
    })) << unwritten.out.join('\n').toStdString();
    EXPECT_TRUE(unwritten.out.contains(QStringLiteral("リード     : NG")));
    ExpectUntouchedAndRunning();
    QFile::remove(folder);

    // No folder at all: refused before the R/W is asked into program mode.
    Start();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const CliResult refused = Run(Target("update") << "--keep-old-firmware"
                                                   << "--no-restore");
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
    EXPECT_EQ(device->snapshot().counters.eraseCommands, 0);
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
