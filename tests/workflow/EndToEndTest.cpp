// The whole job against the simulated device over loopback: detection, update and
// settings restore through the same session the front ends use.
#include "DetectionFakes.h"
#include "EmbeddedResources.h"
#include "InEnglish.h"
#include "PrintedCommand.h"
#include "RecordingSurfaces.h"
#include "SimLink.h"
#include "SimulatedDeviceConfig.h"
#include "TamperedBackups.h"
#include "TestSupport.h"
#include "ToolSession.h"

#include <kx4sim/SimulatedDevice.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace kx4 {
namespace {

using test::FakeDetectionView;
using test::RecordingLogPane;
using test::RecordingPrompts;
using test::RecordingView;

// 0x3C000 is 245760 bytes (240 KiB). Both the flash comparison and the S-record file cover only
// this range. 960 units of 256 bytes make up exactly this size, which is the bound the closing
// test puts on programmed units.
constexpr int kProgrammedBytes = 0x3C000;  // the top 16 KiB stay with the R/W's own boot code

// Every one of `expected` is among `lines`, in that order (other lines may stand between).
void ExpectLinesInOrder(const QStringList& lines, const QStringList& expected)
{
    // `from` moves only past a line that was found. Example: lines {A, B, C} and expected {B, A}:
    // B is found at 1, so `from` becomes 2, and A is then searched from 2 on and reported missing.
    // A missed line leaves `from` unchanged, so one miss does not hide the lines expected after
    // it.
    int from = 0;
    for (const QString& line : expected) {
        const int at = static_cast<int>(lines.indexOf(line, from));
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString();
        from = at < 0 ? from : at + 1;
    }
}

// Members are destroyed in reverse order. The session, declared last, goes first, while the
// surfaces it was handed and the simulated device are all still alive.
class EndToEnd : public ::testing::Test {
public:
    // None skips loading the embedded image, so the session starts with no ROM data and the Update
    // command has nothing to write.
    enum class Firmware { Embedded, None };

    // `settings` is taken by value, so its port and wait time are overwritten in this copy only.
    // ASSERT_TRUE returns from this void method on failure; the test body then keeps running with
    // no session.
    void Start(const kx4sim::DeviceConfig& config, AppSettings settings = {}, Firmware firmware = Firmware::Embedded)
    {
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        // The UDP port comes from the running device, since it is known only after start(); any
        // port in the caller's settings is replaced.
        settings.network.udpPort = device->udpPort();
        settings.run.ResWaitTime = 20;
        session = std::make_unique<ToolSession>(settings, OperatorSurfaces{&pane, &prompts, &detection, &view});
        if (firmware == Firmware::Embedded) {
            session->LoadEmbeddedImage();
        }
        // The target points at the simulated device's TCP port and configured address, and it is
        // what every Detect call in these tests receives.
        target.ClientPort = device->tcpPort();
        target.IPAddress = config.address.toString();
    }

    // The detection result is ignored here because Update reports a not-found or unsupported
    // reader in its own outcome. Every update run through this helper is also checked for a false
    // OK.
    bool DetectAndUpdate(bool rewrite = false)
    {
        session->Detect(target, rewrite);
        const bool ok = session->Update().Ok();
        ExpectNoFalseOk(ok);
        return ok;
    }

    // No run may report OK while the device's flash differs from the image.
    void ExpectNoFalseOk(bool ok)
    {
        // A failed run may leave the flash in any state, so only an OK run is compared.
        if (!ok) {
            return;
        }
        const QByteArray flash = device->snapshot().flash.left(kProgrammedBytes);
        const auto image = session->Image().Bytes().first(kProgrammedBytes);
        // Checked before std::equal, which reads kProgrammedBytes bytes from the flash buffer and
        // needs that many to be present.
        ASSERT_EQ(flash.size(), kProgrammedBytes);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const std::uint8_t*>(flash.constData())))
            << "OK reported, but the flash differs from the image";
    }

    // Every update the view saw started must also have ended, the view must not be left running,
    // and the session must be idle.
    void ExpectClosedCleanly()
    {
        EXPECT_EQ(view.updatesStarted, view.updatesEnded);
        EXPECT_FALSE(view.running);
        EXPECT_FALSE(session->Busy());
    }

    // Declared first, so it is in place before any other member is built and lasts until all of
    // them are gone.
    ScopedTiming timing{FastTiming()};
    test::RecordingLogPane pane;
    RecordingPrompts prompts;
    // Records the start-up check's busy notices and speed-search tries.
    FakeDetectionView detection;
    tagTCPIPPara target;  // the device server the start-up check is given
    RecordingView view;
    std::unique_ptr<kx4sim::SimulatedDevice> device;  // outlives the session
    std::unique_ptr<ToolSession> session;
};

// `simulated` picks the device the simulator plays, `cpuType` goes into the settings' fCPUType,
// and `rwBaud` is the speed the simulated R/W listens at.
struct McuCase {
    kx4sim::Mcu simulated;
    int cpuType;
    int rwBaud;
};

// Gives each parameter a readable name in test output, such as "type 5 at 38400".
void PrintTo(const McuCase& c, std::ostream* os)
{
    *os << "type " << c.cpuType << " at " << c.rwBaud;
}

// Each McuCase runs the full detect-and-update against a device of that MCU at its own speed.
class UpdatePerMcu : public EndToEnd, public ::testing::WithParamInterface<McuCase> {};

TEST_P(UpdatePerMcu, WritesTheFirmwareAndKeepsTheSettings)
{
    AppSettings settings;
    settings.mcu.fCPUType = GetParam().cpuType;
    Start(test::SimulatedDeviceAt(GetParam().rwBaud, GetParam().simulated), settings);
    // On failure the whole pane is printed, so the step that failed can be read from the report.
    ASSERT_TRUE(DetectAndUpdate()) << pane.lines.join('\n').toStdString();

    // The last ten pane lines are the six step verdicts, a blank, the new ROM version, the success
    // message and a closing blank.
    const QStringList tail = pane.lines.mid(pane.lines.size() - 10);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("書込設定   : OK"), QStringLiteral("ID照合     : OK"),
                                 QStringLiteral("イレース   : OK"), QStringLiteral("ライト     : OK"),
                                 QStringLiteral("ベリファイ : OK"), QStringLiteral("FLASH DATA : OK"), QString(),
                                 QStringLiteral("ROM Verision : N468-2.00"),
                                 QStringLiteral("アップデートが正常に終了しました。"), QString()}));
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.mode, kx4sim::DeviceMode::Firmware);
    // The device ends at the speed it started at, so the update leaves the R/W reachable at its
    // old bit rate.
    EXPECT_EQ(after.deviceBaud, GetParam().rwBaud);
    EXPECT_EQ(after.romVersion, "N468-2.00");
    EXPECT_TRUE(after.eepromSettingsKept);
    EXPECT_EQ(after.flashCrc, session->Image().ImageChecksum());
    const UpdateOutcome& outcome = session->LastUpdate();
    EXPECT_EQ(outcome.result, UpdateResult::Ok);
    // On success `failure` still holds Other; only `result` and `failingStep` say nothing failed.
    EXPECT_EQ(outcome.failure, UpdateFailure::Other);
    EXPECT_EQ(outcome.failingStep, UpdateStep::None);
    EXPECT_EQ(outcome.romVersionBefore, QStringLiteral("N468-1.00"));
    EXPECT_EQ(outcome.romVersionAfter, QStringLiteral("N468-2.00"));
    EXPECT_EQ(outcome.settings, SettingsRestoreState::Restored);
    EXPECT_FALSE(outcome.settingsBackupPath.isEmpty());
    EXPECT_FALSE(outcome.stopRequested);
    EXPECT_TRUE(view.verdicts.last().ok);
    EXPECT_EQ(view.sounds, QList<ResultSound>{ResultSound::Success});
    EXPECT_EQ(view.maxProgress, 100);
    EXPECT_TRUE(view.updateCommandsEnabled);
    ExpectClosedCleanly();
}

// One case per simulated MCU, each pairing a CPU type with a different speed: 5 at 38400, 6 at
// 19200, 7 at 115200.
INSTANTIATE_TEST_SUITE_P(AllDevices, UpdatePerMcu,
                         ::testing::Values(McuCase{kx4sim::Mcu::RX231, 5, 38400}, McuCase{kx4sim::Mcu::RX630, 6, 19200},
                                           McuCase{kx4sim::Mcu::RX63T, 7, 115200}));

TEST_F(EndToEnd, WithoutRestoreTheEepromIsLeftAlone)
{
    AppSettings settings;
    // With fInit at 0 the settings are not written back: no FLASH DATA line appears and the EEPROM
    // sees no writes, yet the new ROM version is still read and printed.
    settings.run.fInit = 0;
    Start(test::SimulatedDeviceAt(38400), settings);
    ASSERT_TRUE(DetectAndUpdate());
    EXPECT_FALSE(pane.lines.contains(QStringLiteral("FLASH DATA : OK")));
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("ROM Verision : N468-2.00")));
    EXPECT_EQ(device->snapshot().counters.eepromWrites, 0);
}

// An S3 file of the embedded image with a changed block of constants.
QByteArray SRecordFile(const QByteArray& image)
{
    // Opens with an S0 header record and ends with an S7 termination record; the data in between
    // is all S3 records with 4-byte addresses.
    QByteArray out = "S0030000FC\n";
    for (int offset = 0; offset < kProgrammedBytes; offset += 32) {
        const QByteArray chunk = image.mid(offset, 32);
        // Chunks that are all 0xFF match erased flash and get no record. An empty chunk, which
        // occurs only if the image is shorter than kProgrammedBytes, also counts as all 0xFF and
        // is skipped.
        if (chunk.count('\xFF') == chunk.size()) {
            continue;
        }
        // Offset 0 maps to 0xFFFC0000, so offset 0x10000 becomes 0xFFFD0000. The range stops at
        // 0xFFFFC000, leaving the last 16 KiB unwritten.
        const quint32 address = 0xFFFC0000U + static_cast<quint32>(offset);
        QByteArray record;
        // The count byte covers the 4 address bytes, the data and the checksum: 32 + 5 = 37, which
        // is 0x25 for a full chunk.
        record.append(static_cast<char>(chunk.size() + 5));
        for (int shift = 24; shift >= 0; shift -= 8) {
            record.append(static_cast<char>((address >> shift) & 0xFF));
        }
        record.append(chunk);
        // The checksum sums the count, address and data bytes modulo 256, and 0xFF - sum gives its
        // ones' complement.
        quint8 sum = 0;
        for (char c : record) {
            sum = static_cast<quint8>(sum + static_cast<quint8>(c));
        }
        record.append(static_cast<char>(0xFF - sum));
        // Each record is written as upper-case hex pairs after the "S3" type.
        out += "S3" + record.toHex().toUpper() + "\r\n";
    }
    return out + "S70500000000FA\n";
}

TEST_F(EndToEnd, DroppedFileIsWhatGetsWritten)
{
    // The 16-byte marker at 0x10000 makes the dropped image differ from the embedded one, so
    // finding it in flash proves the dropped file replaced the embedded image.
    QByteArray image = EmbeddedFirmwareImage();
    image.replace(0x10000, 16, QByteArray("DROPPED FIRMWARE"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.mot"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SRecordFile(image));
    file.close();

    Start(test::SimulatedDeviceAt(19200));
    // Loading the file replaces the session's image. The false-OK check then compares the flash
    // with the dropped image, not the embedded one.
    ASSERT_TRUE(session->LoadDroppedFile(path));
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("OK: Read ROM Data")));
    ASSERT_TRUE(DetectAndUpdate());
    EXPECT_EQ(device->snapshot().flash.mid(0x10000, 16), "DROPPED FIRMWARE");
}

TEST_F(EndToEnd, RewriteModeUpdatesAReaderLeftInItsBootProgram)
{
    kx4sim::DeviceConfig config = test::SimulatedDeviceAt(115200);
    // The device comes up in its boot program, so a normal check at any speed would not find the
    // firmware's replies.
    config.bootAtPowerOn = true;  // power-cycled after a failed write
    Start(config);
    // Passing true asks for re-write mode: the check reports the reader as found without querying
    // the device, as the zero UDP and TCP counters show.
    const DetectionOutcome detected = session->Detect(target, true);
    EXPECT_EQ(detected.result, DetectionResult::Found);
    EXPECT_TRUE(detected.rewrite);
    EXPECT_TRUE(detected.romVersion.isEmpty());  // nothing was asked
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。")));
    EXPECT_EQ(device->snapshot().counters.udpQueries, 0);  // the check sent nothing
    EXPECT_EQ(device->snapshot().counters.tcpConnects, 0);

    // The update then talks to the boot program directly, trying speeds until one answers.
    ASSERT_TRUE(DetectAndUpdate(true)) << pane.lines.join('\n').toStdString();
    EXPECT_EQ(session->LastUpdate().romVersionAfter, QStringLiteral("N468-2.00"));
    EXPECT_EQ(session->Reader().Speed, SpeedIndex::Bps115200);  // 19200, 38400 and 9600 stayed silent
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);      // no program-mode command was needed
    EXPECT_EQ(device->snapshot().romVersion, "N468-2.00");
    EXPECT_FALSE(view.updateCommandsEnabled);  // OK in re-write mode still disables the Update command
    ExpectClosedCleanly();
}

// The operator closes the program while the image is being written: the session
// cancels, the update unwinds through its closing steps as NG, and only then is the
// program ready to close; nothing is destroyed under a running wait.
TEST_F(EndToEnd, ClosingDuringProgrammingEndsNgAndThenCloses)
{
    // The check must succeed first, so the Update below goes straight into its steps.
    Start(test::SimulatedDeviceAt(38400));
    ASSERT_TRUE(session->Detect(target, false).Found());
    bool closeRequested = false;
    // The close is requested once, at the first progress report of 20 % or more during the Write
    // step, so some units are already written when the stop arrives.
    view.onProgress = [&](int percent) {
        if (!closeRequested && percent >= 20 && view.steps.last() == UpdateStep::Write) {
            closeRequested = true;
            // As the window's close event would: through the event queue, during a wait.
            QTimer::singleShot(0, session.get(), [this] { session->RequestClose(); });
        }
    };
    bool updateReturned = false;
    bool ok = true;
    bool returnedBeforeClose = false;
    QEventLoop program;
    // CloseReady marks the point where the program may close. Recording Busy() there checks that
    // the update had already unwound when the signal came.
    QObject::connect(session.get(), &ToolSession::CloseReady, &program, [&] {
        returnedBeforeClose = !session->Busy();
        program.quit();
    });
    // The update is posted too, so it runs inside program.exec() and its waits process the queued
    // close request.
    QTimer::singleShot(0, session.get(), [&] {
        ok = session->Update().Ok();
        updateReturned = true;
    });
    // If CloseReady never arrives, the loop exits with 1 after 60 seconds instead of hanging the
    // test run.
    QTimer::singleShot(std::chrono::seconds(60), &program, [&] { program.exit(1); });
    EXPECT_EQ(program.exec(), 0) << "the close never completed";

    EXPECT_TRUE(closeRequested);
    EXPECT_TRUE(updateReturned);
    EXPECT_TRUE(returnedBeforeClose);
    EXPECT_FALSE(ok);
    // The stop ended it in the write step: the failure is the stop's, the step the write.
    EXPECT_EQ(session->LastUpdate().failure, UpdateFailure::Stopped);
    EXPECT_EQ(session->LastUpdate().failingStep, UpdateStep::Write);
    EXPECT_TRUE(session->LastUpdate().stopRequested);
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("ライト     : NG")));
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("アップデートに失敗しました。")));
    EXPECT_FALSE(view.verdicts.last().ok);
    EXPECT_EQ(view.sounds, QList<ResultSound>{ResultSound::Failure});
    ExpectClosedCleanly();
    // Programming a whole image would reach 960 units, so a smaller count shows the write really
    // stopped rather than finishing first.
    EXPECT_LT(device->snapshot().counters.programmedUnits, 960) << "programming stopped early";
    // The session is destroyed while the device still exists, as the real window would be.
    session.reset();  // the window goes; the device outlives it
}

TEST_F(EndToEnd, ReaderNotFoundLeavesOnlyTheMessage)
{
    // 57600 is outside the speeds the search tries, so the device stays silent and the check
    // reports it as not found.
    Start(test::SimulatedDeviceAt(57600));  // never tried by the search
    EXPECT_EQ(session->Detect(target, false).result, DetectionResult::NotFound);
    EXPECT_EQ(session->Reader().ReaderFound, 0);
    const QString notFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
    EXPECT_TRUE(pane.lines.contains(notFound));
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("R/Wの接続を確認してください。")));
    const UpdateOutcome& outcome = session->Update();
    EXPECT_EQ(outcome.result, UpdateResult::NotFound);
    EXPECT_EQ(outcome.failingStep, UpdateStep::Detect);
    // The not-found message is shown twice: once by the check, then again when the Update command
    // refuses to run.
    EXPECT_EQ(prompts.errors, (QStringList{notFound, notFound}));  // the check, then the Update command
    // The update view never opened, because the refusal comes before any step starts.
    EXPECT_EQ(view.updatesStarted, 0);
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

// The search finds a R/W that the identification refuses: the outcome says "not
// supported", not "found", and the Update command refuses it the same way.
TEST_F(EndToEnd, AReaderOfAnotherModelIsNotSupported)
{
    Start(test::SimulatedDeviceAt(38400));
    // The fault is set after Start but before Detect, so it changes only what the identification
    // sees.
    kx4sim::FaultSettings faults;
    faults.reportModelName = "XXXX-9999";
    device->faults().set(faults);
    const DetectionOutcome detected = session->Detect(target, false);
    EXPECT_EQ(detected.result, DetectionResult::NotSupported);
    // The ROM version is still read and reported, so the refusal comes after the version query and
    // rests on the model name.
    EXPECT_EQ(detected.romVersion, QStringLiteral("N468-1.00"));
    EXPECT_EQ(detected.modelName, QStringLiteral("XXXX-9999"));
    EXPECT_EQ(session->Update().result, UpdateResult::NotSupported);
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

// The settings restore says what it did in its outcome: which file, the device
// server and ROM version the backup came from; nothing is read out of the log.
TEST_F(EndToEnd, SettingsRestoreGivesATypedOutcome)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AppSettings settings;
    // Pointing the backup folder at a temporary directory keeps the backups the update writes
    // inside the test.
    settings.backup.folder = folder.path();
    Start(test::SimulatedDeviceAt(38400), settings);
    ASSERT_TRUE(DetectAndUpdate());
    const QString backupPath = session->LastUpdate().settingsBackupPath;
    ASSERT_FALSE(backupPath.isEmpty());

    // Restores the very backup the update just wrote, so it names this device's own server and
    // matches the target.
    const RestoreOutcome restored = session->RestoreSettings(backupPath);
    EXPECT_EQ(restored.result, RestoreResult::Restored);
    EXPECT_TRUE(restored.Ok());
    EXPECT_EQ(restored.backupPath, backupPath);
    // This is the address the simulated device was started at, and the same address the target was
    // given.
    EXPECT_EQ(restored.serverAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(restored.serverPort, device->tcpPort());
    // The backup was taken after the update had restarted the R/W, so it records the new version.
    EXPECT_EQ(restored.romVersion, QStringLiteral("N468-2.00"));  // as the backup records it
    EXPECT_GE(restored.durationMs, 0);
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("SETTINGS RESTORE : OK")));
    EXPECT_TRUE(prompts.errors.isEmpty());

    // A file that is no backup: refused before anything is sent, no device server named.
    QFile junk(folder.filePath(QStringLiteral("junk.txt")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a backup\n");
    junk.close();
    const RestoreOutcome refused = session->RestoreSettings(junk.fileName());
    EXPECT_EQ(refused.result, RestoreResult::FileRefused);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.backupPath, junk.fileName());
    EXPECT_TRUE(refused.serverAddress.isEmpty());
    // The refused file adds exactly one error box to an error list that was empty before.
    EXPECT_EQ(prompts.errors.size(), 1);
    ExpectClosedCleanly();
}

// A backup taken through another device server is another R/W's settings: the
// restore refuses it before anything is sent, names both device servers, and shows no
// error box (the front end asks or says so); only allowOtherDevice writes it.
TEST_F(EndToEnd, ABackupOfAnotherDeviceServerIsWrittenOnlyWhenAllowed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Start(test::SimulatedDeviceAt(38400));
    const BackupFileResult written =
        WriteSettingsBackup(folder.path(), test::SampleBackup(QStringLiteral("127.0.7.3"), 48003));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    ASSERT_TRUE(session->Detect(target, false).Found());
    // The count after detection is the baseline: any command the restore sent would raise it.
    const int rwCommands = device->snapshot().counters.rwCommands;

    const RestoreOutcome refused = session->RestoreSettings(written.path);
    EXPECT_EQ(refused.result, RestoreResult::OtherDevice);
    EXPECT_EQ(refused.BackupServer(), QStringLiteral("127.0.7.3:48003"));
    EXPECT_EQ(refused.TargetServer(), QStringLiteral("127.0.0.2:%1").arg(device->tcpPort()));
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(device->snapshot().counters.rwCommands, rwCommands) << "nothing was sent";
    EXPECT_EQ(device->snapshot().counters.eepromWrites, 0);
    EXPECT_FALSE(pane.lines.join('\n').contains(QStringLiteral("SETTINGS RESTORE")));

    // The same check before a command line's search, against the target it names.
    const RestoreOutcome checked = session->CheckSettingsBackup(written.path, target);
    EXPECT_EQ(checked.result, RestoreResult::OtherDevice);
    EXPECT_EQ(checked.TargetServer(), refused.TargetServer());
    // Checked against the backup's own server, the same file passes. The check compares the backup
    // with the target it is given, not with the session's current reader.
    EXPECT_EQ(session->CheckSettingsBackup(written.path, ClientTargetAt(QStringLiteral("127.0.7.3"), 48003)).result,
              RestoreResult::Restored);
    EXPECT_EQ(session->CheckSettingsBackup(written.path, target, {.allowOtherDevice = true}).result,
              RestoreResult::Restored);
    // None of the checks wrote anything, so CheckSettingsBackup only inspects the file against the
    // target.
    EXPECT_EQ(device->snapshot().counters.eepromWrites, 0);

    // Only this call, with allowOtherDevice set, writes another server's backup to the R/W.
    const RestoreOutcome allowed = session->RestoreSettings(written.path, {.allowOtherDevice = true});
    EXPECT_EQ(allowed.result, RestoreResult::Restored);
    EXPECT_GE(device->snapshot().counters.eepromWrites, 1);
    EXPECT_EQ(pane.lines.last(), QStringLiteral("SETTINGS RESTORE : OK"));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(EndToEnd, SettingsRestoreWithoutAReaderSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Start(test::SimulatedDeviceAt(57600));  // never tried by the search
    // The backup names the simulated device's address with port 10777, and the outcome reports
    // that server even though no reader was found.
    const BackupFileResult written =
        WriteSettingsBackup(folder.path(), test::SampleBackup(QStringLiteral("127.0.0.2"), 10777));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(session->Detect(target, false).result, DetectionResult::NotFound);
    const RestoreOutcome outcome = session->RestoreSettings(written.path);
    EXPECT_EQ(outcome.result, RestoreResult::ReaderNotFound);
    EXPECT_EQ(outcome.serverAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(outcome.serverPort, 10777);
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
    // The restore stops at the missing reader, before anything reaches the device.
    EXPECT_FALSE(pane.lines.contains(QStringLiteral("SETTINGS RESTORE : OK")));
}

TEST_F(EndToEnd, NoRomDataStopsBeforeTheDevice)
{
    // Firmware::None leaves the session without an image, and the empty settings keep the
    // defaults.
    Start(test::SimulatedDeviceAt(38400), {}, Firmware::None);
    session->Detect(target, false);
    const UpdateOutcome& outcome = session->Update();
    EXPECT_EQ(outcome.result, UpdateResult::Ng);
    // The failure is in the Image step, before detection results matter, so the device never
    // enters its boot program.
    EXPECT_EQ(outcome.failingStep, UpdateStep::Image);
    EXPECT_EQ(outcome.imageRefusal, ImageRefusal::NoData);
    EXPECT_EQ(pane.lines.last(), QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください"));
    EXPECT_EQ(device->snapshot().counters.bootEntries, 0);
}

// `arrange` gets the fixture as well, so a row can hook the pane or reach the device while the
// update runs. `failureCode` is compared with UpdateFailure cast to int.
struct FailureRow {
    const char* name;
    std::function<void(kx4sim::DeviceConfig&, kx4sim::FaultSettings&, EndToEnd&)> arrange;
    QStringList expectedLines;  // each must appear, in this order
    int failureCode;
};

void PrintTo(const FailureRow& row, std::ostream* os)
{
    *os << row.name;
}

class UpdateFailureMatrix : public EndToEnd, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(UpdateFailureMatrix, EndsNgWithTheRightLinesAndNothingLeftRunning)
{
    kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
    kx4sim::FaultSettings faults;
    GetParam().arrange(config, faults, *this);
    AppSettings settings;
    // Turning on the debug display lets detailed lines, such as error codes, reach the pane so the
    // rows can expect them.
    settings.run.fDispDebugInfo = 1;
    Start(config, settings);
    // Faults are installed after Start, on the running device, so Start and its setup proceed
    // without them.
    device->faults().set(faults);

    EXPECT_FALSE(DetectAndUpdate());
    ExpectLinesInOrder(pane.lines, GetParam().expectedLines);
    EXPECT_EQ(static_cast<int>(session->LastUpdate().failure), GetParam().failureCode);
    EXPECT_EQ(session->LastUpdate().result, UpdateResult::Ng);
    EXPECT_FALSE(view.verdicts.last().ok);
    EXPECT_EQ(view.sounds, QList<ResultSound>{ResultSound::Failure});
    EXPECT_FALSE(view.updateCommandsEnabled);
    // When the settings were backed up but not written back, the last line is the write-back
    // advice. The test returns here, without the closing check below.
    if (session->LastUpdate().settings == SettingsRestoreState::NotRestored &&
        !session->LastUpdate().settingsBackupPath.isEmpty()) {
        // The settings did not go back: the write-back is the only advice.
        EXPECT_EQ(pane.lines.last(), QStringLiteral("R/Wの設定は書き戻されていません。メニュー［ファイル］→"
                                                    "［設定の書き戻し...］でバックアップを書き戻してください。"));
        return;
    }
    // Rows with code 3 are the write-step failures in this table, and only their advice also asks
    // for the re-write box to be ticked.
    EXPECT_EQ(pane.lines.last(),
              QStringLiteral("再度ソフトを起動し、") +
                  (GetParam().failureCode == 3
                       ? QStringLiteral("［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。")
                       : QStringLiteral("もう一度書き込みを行ってください。")));
    ExpectClosedCleanly();
}

const QString kNg = QStringLiteral("アップデートに失敗しました。");
const QString kCheck = QStringLiteral("R/Wの接続、設定を確認してください。");

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateFailureMatrix,
    ::testing::Values(
        FailureRow{"EntryRefused",
                   [](auto&, auto& f, auto&) { f.refuseProgramModeEntry = true; },
                   {"Error", "NG: SetProgMode", kNg, kCheck},
                   0},
        FailureRow{"MatchingSilent",
                   [](auto&, auto&, EndToEnd& t) {
                       // Once the R/W has accepted program mode, the boot program's replies are lost.
                       t.pane.onLine = [&t](const QString& line) {
                           if (line == QStringLiteral("ACK Recieve")) {
                               t.device->faults().update([](kx4sim::FaultSettings& s) { s.dropReplyBytes = 1000; });
                           }
                       };
                   },
                   {QStringLiteral("NG: ビットレート合わせ込み"), QStringLiteral("書込設定   : NG"), kNg, kCheck},
                   0},
        FailureRow{"DeviceSelectionRefused",
                   [](auto&, auto& f, auto&) { f.refuseBootCommand[0x10] = 0x21; },
                   {QStringLiteral("エラーコード: 21"), QStringLiteral("NG: デバイス選択"),
                    QStringLiteral("書込設定   : NG"), kNg, kCheck},
                   0},
        FailureRow{"NewBitRateRefused",
                   [](auto&, auto& f, auto&) { f.refuseBootCommand[0x3F] = 0x24; },
                   {QStringLiteral("エラーコード: 24"), "SPEED :115200", QStringLiteral("NG: 新ビットレート選択"),
                    QStringLiteral("書込設定   : NG"), kNg, kCheck},
                   0},
        FailureRow{"IdCodeRefusedTwice",
                   [](auto& c, auto&, auto&) { c.idCode = QByteArrayLiteral("ABCDEFGHIJKLMNOP"); },
                   {QStringLiteral("NG: ID コードチェック"), QStringLiteral("ID照合     : NG"), kNg},
                   1},
        FailureRow{"EraseBlockRefused",
                   [](auto&, auto& f, auto&) { f.refuseBootCommand[0x59] = 0x51; },
                   {QStringLiteral("0Erase 失敗 : 0x00000000"), QStringLiteral("NG: 消去"),
                    QStringLiteral("イレース   : NG"), kNg},
                   2},
        FailureRow{"FifthUnitRefused",
                   [](auto&, auto& f, auto&) { f.refuseUnit = 5; },
                   {QStringLiteral("エラーコード: 53"), QStringLiteral("Write 失敗"), "NG: Prog",
                    QStringLiteral("ライト     : NG"), kNg},
                   3},
        FailureRow{"CrcMismatch",
                   [](auto&, auto& f, auto&) { f.crcReply = kx4sim::CrcFault::WrongValue; },
                   {QStringLiteral("ライト     : OK"), kNg},
                   4},
        FailureRow{"SilentAfterRestart",
                   [](auto&, auto& f, auto&) { f.silentAfterRestart = true; },
                   {QStringLiteral("ベリファイ : OK"), "NG : Get ROM Version", kNg, kCheck},
                   0},
        FailureRow{"EepromReadBackDiffers",
                   [](auto&, auto& f, auto&) { f.eepromReadBackFlipOffset = 3; },
                   {"FLASH DATA : NG", "ROM Verision : N468-2.00", kNg, kCheck},
                   0},
        FailureRow{"LinkDroppedWhileProgramming",
                   [](auto&, auto& f, auto&) { f.closeLinkAfterUnits = 20; },
                   {QStringLiteral("Write 失敗"), QStringLiteral("ライト     : NG"), kNg},
                   3}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// The same job in an English run: the step lines keep their column, the verdict and
// the advice are English, and every command printed runs as printed, with --lang en.
class EnglishEndToEnd : public EndToEnd {
protected:
    void StartInEnglish(const kx4sim::DeviceConfig& config, AppSettings settings = {})
    {
        // Only the language changes; everything else runs exactly as in the Japanese tests.
        settings.language = Language::English;
        Start(config, settings);
    }
    // What a command printed for this R/W carries.
    PrintedRun Printed() const
    {
        // Gives the target's host and port and the session's current settings, which is what a
        // printed command line is built from.
        return {.host = target.IPAddress, .port = target.ClientPort, .settings = session->Settings()};
    }
    // The line of the pane that starts with `head`; empty when there is none.
    QString LineStartingWith(const QString& head) const
    {
        // Returns the first matching line only; later lines with the same start are not looked at.
        for (const QString& line : pane.lines) {
            if (line.startsWith(head)) {
                return line;
            }
        }
        return {};
    }

    test::EnglishTexts english;
};

TEST_F(EnglishEndToEnd, AnUpdateKeepingTheOldFirmwareSaysEachStepInEnglish)
{
    AppSettings settings;
    // With fKeepOldFirmware set, the update saves the current firmware to a file and prints how to
    // write it back.
    settings.run.fKeepOldFirmware = 1;
    StartInEnglish(test::SimulatedDeviceAt(38400), settings);
    ASSERT_TRUE(DetectAndUpdate()) << pane.lines.join('\n').toStdString();

    // The copy is kept after the ID code check, before anything is erased.
    const QString kept = session->LastUpdate().firmwareCopyPath;
    ASSERT_FALSE(kept.isEmpty());
    // The command is built from the same arguments the pane line prints, so matching the whole
    // line checks that what is printed runs as printed.
    const QString command = PrintedCommandLine(UpdateArguments(Printed(), false, kept));
    EXPECT_TRUE(command.endsWith(QStringLiteral(" --lang en"))) << command.toStdString();
    // The last 13 lines are the step verdicts with the kept-firmware path and its command between
    // ID check and Read, the settings line, the version and the final message.
    const QStringList tail = pane.lines.mid(pane.lines.size() - 13);
    EXPECT_EQ(tail, (QStringList{"Setup      : OK", "ID check   : OK", "Old firmware: " + kept,
                                 "To write it back: drop this file on the window and press [Update], or on the command "
                                 "line: " +
                                     command,
                                 "Read       : OK", "Erase      : OK", "Write      : OK", "Verify     : OK",
                                 "FLASH DATA : OK", QString(), "ROM Verision : N468-2.00",
                                 "The update finished successfully.", QString()}));
    EXPECT_EQ(view.notice, QStringLiteral("Do not switch off while writing"));
    EXPECT_EQ(view.stepTexts, (QStringList{"Starting the write...", "Setting up...", "Checking the ID code...",
                                           "Reading...", "Erasing...", "Writing...", "Verifying..."}));
    // The first two steps show no title; titles start with the ID check.
    EXPECT_EQ(view.titles, (QStringList{QString(), QString(), "ID check", "Read", "Erase", "Write", "Verify"}));
    EXPECT_EQ(view.verdicts.last().headline, QStringLiteral("The update finished successfully"));
    ExpectClosedCleanly();
}

TEST_F(EnglishEndToEnd, ANotFoundReaderIsReportedInEnglish)
{
    StartInEnglish(test::SimulatedDeviceAt(57600));  // never tried by the search
    EXPECT_EQ(session->Detect(target, false).result, DetectionResult::NotFound);
    const QString notFound = QStringLiteral("No R/W module was found.");
    EXPECT_TRUE(pane.lines.contains(notFound));
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("Check the R/W's connection.")));
    EXPECT_EQ(session->Update().result, UpdateResult::NotFound);
    // The English message is shown twice, as in the Japanese not-found test: once by the check,
    // once by the refused Update command.
    EXPECT_EQ(prompts.errors, (QStringList{notFound, notFound}));
}

struct EnglishFailureRow {
    const char* name;
    std::function<void(kx4sim::DeviceConfig&, kx4sim::FaultSettings&)> arrange;
    // Besides appearing in order, the last entry must match the pane's last line exactly, which
    // pins the final advice of each row.
    QStringList expectedLines;         // each must appear, in this order; the last is the pane's last line
    bool settingsBackupNamed = false;  // the settings did not go back: their backup and its command are printed
};

void PrintTo(const EnglishFailureRow& row, std::ostream* os)
{
    *os << row.name;
}

class EnglishUpdateFailure : public EnglishEndToEnd, public ::testing::WithParamInterface<EnglishFailureRow> {};

TEST_P(EnglishUpdateFailure, AdvisesInEnglishAfterEachStep)
{
    kx4sim::DeviceConfig config = test::SimulatedDeviceAt(38400);
    kx4sim::FaultSettings faults;
    GetParam().arrange(config, faults);
    StartInEnglish(config);
    device->faults().set(faults);

    EXPECT_FALSE(DetectAndUpdate());
    ExpectLinesInOrder(pane.lines, GetParam().expectedLines);
    EXPECT_EQ(pane.lines.last(), GetParam().expectedLines.last());
    EXPECT_EQ(view.verdicts.last().headline, QStringLiteral("The update failed"));
    const UpdateOutcome& outcome = session->LastUpdate();
    // A backup path in the outcome must appear exactly when the row expects it. In this table only
    // SettingsNotWrittenBack sets the flag, so every other failure must leave the path empty.
    EXPECT_EQ(!outcome.settingsBackupPath.isEmpty(), GetParam().settingsBackupNamed);
    if (GetParam().settingsBackupNamed) {
        // The backup that counts now, and the command that writes it back as printed.
        EXPECT_EQ(outcome.settings, SettingsRestoreState::NotRestored);
        EXPECT_TRUE(pane.lines.contains("Backup of the R/W's settings: " + outcome.settingsBackupPath));
        // The expected command is built with the same printed arguments as the pane line, and it
        // must end in the English language switch.
        const QString command = PrintedCommandLine(SettingsRestoreArguments(Printed(), outcome.settingsBackupPath));
        EXPECT_TRUE(command.endsWith(QStringLiteral(" --lang en"))) << command.toStdString();
        EXPECT_EQ(
            LineStartingWith(QStringLiteral("To restore them: ")),
            "To restore them: the window's menu [File] → [Restore settings...], or on the command line: " + command);
    }
    ExpectClosedCleanly();
}

const QString kNgEnglish = QStringLiteral("The update failed.");
const QString kCheckEnglish = QStringLiteral("Check the R/W's connection and settings.");
const QString kQuitEnglish = QStringLiteral("Quit the program and switch the R/W off and on again.");
const QString kAgainEnglish = QStringLiteral("Start the program again and write once more.");

INSTANTIATE_TEST_SUITE_P(
    Faults, EnglishUpdateFailure,
    ::testing::Values(
        EnglishFailureRow{"EntryRefused",
                          [](auto&, auto& f) { f.refuseProgramModeEntry = true; },
                          {"NG: SetProgMode", kNgEnglish, kCheckEnglish, kQuitEnglish, kAgainEnglish}},
        EnglishFailureRow{"SetupRefused",
                          [](auto&, auto& f) { f.refuseBootCommand[0x10] = 0x21; },
                          {"Setup      : NG", kNgEnglish, kCheckEnglish, kQuitEnglish, kAgainEnglish}},
        EnglishFailureRow{"IdCodeRefused",
                          [](auto& c, auto&) { c.idCode = QByteArrayLiteral("ABCDEFGHIJKLMNOP"); },
                          {"Setup      : OK", "ID check   : NG", kNgEnglish, kQuitEnglish, kAgainEnglish}},
        EnglishFailureRow{"EraseRefused",
                          [](auto&, auto& f) { f.refuseBootCommand[0x59] = 0x51; },
                          {"ID check   : OK", "Erase      : NG", kNgEnglish, kQuitEnglish, kAgainEnglish}},
        EnglishFailureRow{"WriteRefused",
                          [](auto&, auto& f) { f.refuseUnit = 5; },
                          {"Erase      : OK", "Write      : NG", kNgEnglish, kQuitEnglish,
                           "Start the program again, tick [Re-write] and write once more."}},
        EnglishFailureRow{"CrcMismatch",
                          [](auto&, auto& f) { f.crcReply = kx4sim::CrcFault::WrongValue; },
                          {"Write      : OK", kNgEnglish, kQuitEnglish, kAgainEnglish}},
        EnglishFailureRow{
            "SilentAfterRestart",
            [](auto&, auto& f) { f.silentAfterRestart = true; },
            {"Verify     : OK", "NG : Get ROM Version", kNgEnglish, kCheckEnglish, kQuitEnglish, kAgainEnglish}},
        EnglishFailureRow{"SettingsNotWrittenBack",
                          [](auto&, auto& f) { f.eepromReadBackFlipOffset = 3; },
                          {"FLASH DATA : NG", "ROM Verision : N468-2.00", kNgEnglish, kCheckEnglish,
                           "The R/W's settings were not restored. Restore the backup with the menu [File] → "
                           "[Restore settings...]."},
                          true}),
    [](const ::testing::TestParamInfo<EnglishFailureRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx4
