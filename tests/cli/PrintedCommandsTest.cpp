// Every command the tool prints after a failure runs as printed, from a shell, against
// the simulated device, and following it loses nothing: the device server's
// configuration port, the boot-mode settings and the R/W's settings backup all go
// along. A backup that was not written back stays the one that counts.
#include "CliProcess.h"

#include <kx4sim/SimulatedDevice.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kx4::test {
namespace {

const QString kAddress = QStringLiteral("127.0.0.91");  // this file's own device server
const QString kIdCode = QStringLiteral("SITE-ID-CODE-016");

class PrintedCommands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dataHome.isValid()); }

    // A R/W at 19200 bit/s whose boot program asks for the site's ID code, behind a device
    // server whose configuration port is not the default one.
    void Start(const std::function<void(kx4sim::FaultSettings&)>& faults = {})
    {
        device =
            StartDevice(kAddress, 19200, 0, [](kx4sim::DeviceConfig& config) { config.idCode = kIdCode.toLatin1(); });
        if (faults) {
            device->faults().update(faults);
        }
    }

    // The R/W switched off and on: its flash and EEPROM as they are, its MCU in the boot
    // program when `boot` (the operator's way into a re-write), the same ports.
    void PowerCycle(bool boot)
    {
        const kx4sim::Snapshot was = device->snapshot();
        const quint16 tcpPort = device->tcpPort();
        const quint16 udpPort = device->udpPort();
        device.reset();
        device = StartDevice(kAddress, 19200, udpPort, [&](kx4sim::DeviceConfig& config) {
            config.tcpPort = tcpPort;
            config.idCode = kIdCode.toLatin1();
            config.bootAtPowerOn = boot;
            config.flash = was.flash;
            config.eepromWork = was.eepromWork;
            config.eepromFactory = was.eepromFactory;
        });
    }

    QStringList Update() const
    {
        return {"update",
                "--host",
                kAddress,
                "--port",
                QString::number(device->tcpPort()),
                "--udp-port",
                QString::number(device->udpPort()),
                "--res-wait",
                "50",
                "--id-code",
                kIdCode};
    }
    QString TargetWords() const { return QStringLiteral("--host %1 --port %2").arg(kAddress).arg(device->tcpPort()); }
    CliResult Run(const QStringList& arguments) const
    {
        return RunCliProcess(arguments, {}, 300000, {}, false, {{"XDG_DATA_HOME", dataHome.path()}});
    }
    CliResult RunAsPrinted(const QString& line) const { return test::RunAsPrinted(line, dataHome.path()); }
    QDir Backups() const { return QDir(QDir(dataHome.path()).filePath("kx4update/settings-backups")); }
    QStringList BackupFiles() const { return Backups().entryList({"KX4-settings_*.txt"}, QDir::Files); }
    QStringList Markers() const { return Backups().entryList({"KX4-pending_*"}, QDir::Files); }

    QTemporaryDir dataHome;
    std::unique_ptr<kx4sim::SimulatedDevice> device;
};

// The command after a prefix in the last line that has it.
QString CommandAfter(const QStringList& lines, const QString& prefix)
{
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype at = line->indexOf(prefix);
        if (at >= 0) {
            return line->mid(at + prefix.size());
        }
    }
    return {};
}

TEST_F(PrintedCommands, TheWriteBackNamedAfterARefusedWriteRunsAsPrintedAndPutsTheSettingsBack)
{
    Start([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });  // block 0 of the write-back
    const CliResult update = Run(Update());
    ASSERT_EQ(update.exitCode, 1) << update.err.toStdString();
    EXPECT_FALSE(device->snapshot().eepromSettingsKept);
    ASSERT_EQ(BackupFiles().size(), 1);
    const QString backup = Backups().filePath(BackupFiles().first());
    const QString restore = QStringLiteral("kx4update-cli settings-restore %1 --from %2 --udp-port %3")
                                .arg(TargetWords(), backup)
                                .arg(device->udpPort());
    // The advice names the write-back only, complete; so do the log line before it and stderr.
    ASSERT_FALSE(update.out.isEmpty());
    EXPECT_EQ(update.out.last(), QStringLiteral("R/Wの設定は書き戻されていません。書き戻すには: ") + restore);
    EXPECT_FALSE(update.out.join('\n').contains(QStringLiteral("もう一度書き込むには")));
    EXPECT_TRUE(
        update.out.contains(QStringLiteral("書き戻すには: ウィンドウのメニュー［ファイル］→［設定の書き戻し...］、"
                                           "またはコマンドライン: ") +
                            restore));
    EXPECT_TRUE(update.err.contains(QStringLiteral("put them back with: ") + restore + QLatin1Char('\n')))
        << update.err.toStdString();

    device->faults().reset();
    const CliResult restored = RunAsPrinted(CommandAfter(update.out, QStringLiteral("書き戻すには: ")));
    EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out.value(restored.out.size() - 1), QStringLiteral("SETTINGS RESTORE : OK"));
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
    EXPECT_TRUE(Markers().isEmpty()) << "written back: no backup waits any more";
}

TEST_F(PrintedCommands, ABackupNotWrittenBackStaysTheOneThatCountsUntilAnUpdateWritesItBack)
{
    Start([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });
    const CliResult first = Run(Update());
    ASSERT_EQ(first.exitCode, 1) << first.err.toStdString();
    ASSERT_EQ(BackupFiles().size(), 1);
    const QString backup = Backups().filePath(BackupFiles().first());
    EXPECT_EQ(Markers(), QStringList{QStringLiteral("KX4-pending_127.0.0.91_%1.txt").arg(device->tcpPort())});

    // Refused once more: the EEPROM holds the new defaults now, and they are not kept
    // as a backup; the advice still names the one with the R/W's settings.
    device->faults().reset();
    device->faults().update([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });
    const CliResult second = Run(Update());
    ASSERT_EQ(second.exitCode, 1) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(
        QStringLiteral("書き戻されていないR/Wの設定のバックアップがあります: %1 (このアップデートで書き戻します)")
            .arg(backup)));
    EXPECT_EQ(BackupFiles().size(), 1) << "no backup of the re-initialised defaults";
    EXPECT_TRUE(second.err.contains(QStringLiteral("--from ") + backup)) << second.err.toStdString();

    // The update as a person would run it again: the settings come back from that backup.
    device->faults().reset();
    const CliResult third = Run(Update());
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
    EXPECT_TRUE(third.out.contains(QStringLiteral("FLASH DATA : OK")));
    EXPECT_TRUE(device->snapshot().eepromSettingsKept) << "EEPROM settings: kept";
    EXPECT_EQ(BackupFiles().size(), 1);
    EXPECT_TRUE(Markers().isEmpty());

    // Once back, the next update keeps what the EEPROM holds again, as a new backup.
    const CliResult fourth = Run(Update());
    EXPECT_EQ(fourth.exitCode, 0) << fourth.err.toStdString();
    EXPECT_EQ(BackupFiles().size(), 2);
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
}

TEST_F(PrintedCommands, AMarkerWhoseBackupIsGoneStopsTheUpdateBeforeAnythingIsWritten)
{
    Start([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });
    ASSERT_EQ(Run(Update()).exitCode, 1);
    ASSERT_EQ(BackupFiles().size(), 1);
    ASSERT_TRUE(QFile::remove(Backups().filePath(BackupFiles().first())));
    device->faults().reset();
    const int entriesBefore = device->snapshot().counters.bootEntries;

    const CliResult refused = Run(Update());
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("書き戻されていないR/Wの設定のバックアップを使えません: ")))
        << refused.err.toStdString();
    const QString marker = Backups().filePath(Markers().value(0));
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("このバックアップを使わないときは %1 を削除してください。").arg(marker)))
        << refused.err.toStdString();
    EXPECT_EQ(device->snapshot().counters.bootEntries, entriesBefore) << "nothing entered program mode";

    // Discarded as the message says: the update runs again.
    ASSERT_TRUE(QFile::remove(marker));
    EXPECT_EQ(Run(Update()).exitCode, 0);
}

TEST_F(PrintedCommands, TheReWriteNamedAfterAWriteFailureRunsAsPrintedAfterAPowerCycle)
{
    Start([](kx4sim::FaultSettings& f) { f.refuseUnit = 40; });
    const kx4sim::Snapshot before = device->snapshot();
    const CliResult update = Run(Update());
    ASSERT_EQ(update.exitCode, 1) << update.err.toStdString();
    const QString rewrite = QStringLiteral("kx4update-cli update --rewrite %1 --res-wait 50 --id-code %2 --udp-port %3")
                                .arg(TargetWords(), kIdCode)
                                .arg(device->udpPort());
    ASSERT_FALSE(update.out.isEmpty());
    EXPECT_EQ(update.out.last(), QStringLiteral("再書き込みするには: ") + rewrite);

    PowerCycle(true);
    const CliResult again = RunAsPrinted(CommandAfter(update.out, QStringLiteral("再書き込みするには: ")));
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.romVersion, "N468-2.00");
    EXPECT_EQ(after.eepromWork.left(50), before.eepromWork.left(50)) << "the R/W's own settings words";
    EXPECT_TRUE(after.eepromSettingsKept);
}

TEST_F(PrintedCommands, TheRetryNamedAfterARefusedEntryRunsAsPrinted)
{
    Start([](kx4sim::FaultSettings& f) { f.refuseProgramModeEntry = true; });
    const CliResult update = Run(Update() << "--scan-mode"
                                          << "--skip-if-version"
                                          << "N468-9.99");
    ASSERT_EQ(update.exitCode, 1) << update.err.toStdString();
    ASSERT_FALSE(update.out.isEmpty());
    EXPECT_EQ(update.out.last(),
              QStringLiteral("もう一度書き込むには: kx4update-cli update %1 --scan-mode --skip-if-version N468-9.99 "
                             "--res-wait 50 --id-code %2 --udp-port %3")
                  .arg(TargetWords(), kIdCode)
                  .arg(device->udpPort()));

    PowerCycle(false);
    const CliResult again = RunAsPrinted(CommandAfter(update.out, QStringLiteral("もう一度書き込むには: ")));
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.romVersion, "N468-2.00");
    EXPECT_TRUE(after.scanModeInit) << "--scan-mode went along";
    EXPECT_TRUE(after.eepromSettingsKept);
}

// The kept firmware's write-back, as the log words it, puts the old firmware back.
TEST_F(PrintedCommands, TheKeptFirmwaresWriteBackRunsAsPrinted)
{
    Start();
    const QByteArray oldFlash = device->snapshot().flash;
    const CliResult update = Run(Update() << "--keep-old-firmware");
    ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
    ASSERT_EQ(device->snapshot().romVersion, "N468-2.00");
    const QString writeBack = CommandAfter(update.out, QStringLiteral("またはコマンドライン: kx4update-cli update"));
    ASSERT_FALSE(writeBack.isEmpty()) << update.out.join('\n').toStdString();
    EXPECT_TRUE(writeBack.contains(QStringLiteral("--udp-port %1").arg(device->udpPort()))) << writeBack.toStdString();

    const CliResult back = RunAsPrinted(QStringLiteral("kx4update-cli update") + writeBack);
    EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.romVersion, "N468-1.00") << "the old firmware runs again";
    EXPECT_EQ(after.flash.left(0x3C000), oldFlash.left(0x3C000)) << "its bytes below the R/W's own top 16 KiB";
    EXPECT_TRUE(after.eepromSettingsKept);
}

}  // namespace
}  // namespace kx4::test
