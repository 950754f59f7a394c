// Through the session both front ends use: a settings backup that was not written
// back stays the one that counts; the next Update writes it back; the window's
// advice names only the write-back.
#include "DetectionFakes.h"
#include "PendingSettings.h"
#include "RecordingSurfaces.h"
#include "SimulatedDeviceConfig.h"
#include "TestSupport.h"
#include "ToolSession.h"

#include <kx4sim/SimulatedDevice.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kx4 {
namespace {

class PendingSettingsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        device = std::make_unique<kx4sim::SimulatedDevice>(test::SimulatedDeviceAt(19200));
        ASSERT_TRUE(device->start());
        AppSettings settings;
        settings.network.udpPort = device->udpPort();
        settings.run.ResWaitTime = 20;
        // Backups() and Markers() list this folder, so they see every backup and pending marker
        // the session writes.
        settings.backup.folder = dir.path();
        session =
            std::make_unique<ToolSession>(settings, OperatorSurfaces{&pane, &prompts, &detection, &view}, nullptr);
        session->LoadEmbeddedImage();
        target.ClientPort = device->tcpPort();
        target.IPAddress = QStringLiteral("127.0.0.2");
        ASSERT_TRUE(session->Detect(target, false).Found());
    }

    // Settings backups match this pattern. Counting them shows whether an Update wrote a second
    // backup.
    QStringList Backups() const { return QDir(dir.path()).entryList({"KX4-settings_*.txt"}, QDir::Files); }
    // A pending marker stays in the folder until its backup has been written back. An empty list
    // means nothing is waiting.
    QStringList Markers() const { return QDir(dir.path()).entryList({"KX4-pending_*"}, QDir::Files); }

    // Declared first, so the fast timing is in force before every other member is built and stays
    // until after the session is destroyed.
    ScopedTiming timing{FastTiming()};
    QTemporaryDir dir;
    test::RecordingLogPane pane;
    test::RecordingPrompts prompts;
    test::FakeDetectionView detection;
    tagTCPIPPara target;  // the device server the start-up check is given
    test::RecordingView view;
    // Members are destroyed in reverse order of declaration. The session, declared after the
    // device, therefore goes first.
    std::unique_ptr<kx4sim::SimulatedDevice> device;  // outlives the session
    std::unique_ptr<ToolSession> session;
};

TEST_F(PendingSettingsTest, TheNextUpdateWritesBackTheBackupThatWasNotWrittenBack)
{
    // This fault makes the first Update end with the settings not restored, which leaves a backup
    // and a marker behind.
    device->faults().update([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });
    const UpdateOutcome first = session->Update();
    ASSERT_EQ(first.settings, SettingsRestoreState::NotRestored);
    ASSERT_EQ(Backups().size(), 1);
    // The backup's full path. The second Update must report this same path.
    const QString backup = QDir(dir.path()).filePath(Backups().first());
    EXPECT_EQ(first.settingsBackupPath, backup);
    EXPECT_EQ(Markers().size(), 1);
    // The window's advice: the write-back, nothing else.
    EXPECT_EQ(pane.lines.mid(pane.lines.size() - 2),
              (QStringList{QStringLiteral("R/Wの接続、設定を確認してください。"),
                           QStringLiteral("R/Wの設定は書き戻されていません。メニュー［ファイル］→［設定の書き戻し...］"
                                          "でバックアップを書き戻してください。")}));

    device->faults().reset();
    // Cleared so that the later contains() check only sees lines from the second Update.
    pane.lines.clear();
    const UpdateOutcome second = session->Update();
    EXPECT_TRUE(second.Ok());
    EXPECT_EQ(second.settings, SettingsRestoreState::Restored);
    // The pending backup is written back, and no fresh backup is taken of the device's current
    // settings.
    EXPECT_EQ(second.settingsBackupPath, backup) << "the backup that counted";
    EXPECT_TRUE(pane.lines.contains(
        QStringLiteral("書き戻されていないR/Wの設定のバックアップがあります: %1 (このアップデートで書き戻します)")
            .arg(backup)));
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
    // Still one file. A second backup here would hold the defaults left by the failed write.
    EXPECT_EQ(Backups().size(), 1) << "no backup of the defaults";
    EXPECT_TRUE(Markers().isEmpty());
}

TEST_F(PendingSettingsTest, ASuccessfulSettingsRestoreEndsTheWait)
{
    device->faults().update([](kx4sim::FaultSettings& f) { f.refuseEepromWrite = 2; });
    const UpdateOutcome first = session->Update();
    ASSERT_EQ(first.settings, SettingsRestoreState::NotRestored);
    ASSERT_EQ(Markers().size(), 1);
    device->faults().reset();
    // Restoring the path from the first outcome is enough to remove the marker, without another
    // Update.
    EXPECT_TRUE(session->RestoreSettings(first.settingsBackupPath).Ok());
    EXPECT_TRUE(Markers().isEmpty());
    EXPECT_TRUE(device->snapshot().eepromSettingsKept);
}

TEST_F(PendingSettingsTest, AMarkerThatIsDamagedOrNamesAnotherFileStopsTheUpdate)
{
    const FolderHandle folder = FolderHandle::Open(dir.path(), false);
    const QString address = QStringLiteral("127.0.0.2");
    const int port = device->tcpPort();
    // The marker is named from the address and port the fixture detected, so both
    // FindPendingBackup and the session's Update look at this file.
    const QString marker = QDir(dir.path()).filePath(PendingMarkerName(address, port));
    // Each case is a marker that is present but whose backup is not usable: text that is not a
    // marker, a path that leaves the folder, and a backup file that does not exist.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not a marker", "hello\n"},
        {"a path elsewhere", "KX4 R/W settings not written back\nbackup: ../../etc/passwd\n"},
        {"a backup that is not there", "KX4 R/W settings not written back\nbackup: KX4-settings_x.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(marker);
        // Truncate so that no text from the previous case is left in the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        const PendingBackup pending = FindPendingBackup(folder, address, port);
        EXPECT_TRUE(pending.present);
        EXPECT_FALSE(pending.backup.ok);
        // Taken before the Update. An unchanged count shows the refusal came at the Backup step,
        // before the device entered program mode.
        const int entries = device->snapshot().counters.bootEntries;
        const UpdateOutcome refused = session->Update();
        EXPECT_EQ(refused.failingStep, UpdateStep::Backup);
        EXPECT_EQ(device->snapshot().counters.bootEntries, entries) << "nothing entered program mode";
        ASSERT_FALSE(prompts.errors.isEmpty());
        EXPECT_TRUE(prompts.errors.last().contains(marker)) << prompts.errors.last().toStdString();
    }
    // Once the marker is gone, the same Update succeeds. This shows the marker alone had been
    // stopping it.
    ClearPendingBackup(folder, address, port);
    EXPECT_FALSE(FindPendingBackup(folder, address, port).present);
    EXPECT_TRUE(session->Update().Ok());
}

}  // namespace
}  // namespace kx4
