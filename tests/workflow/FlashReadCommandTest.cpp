// The read-flash command through the session the front ends use, against the
// simulated device: what the view and the log are told, the refusals, and a stop in
// the middle of the read that still restarts the R/W.
#include "DetectionFakes.h"
#include "InEnglish.h"
#include "RecordingSurfaces.h"
#include "SimLink.h"
#include "SimulatedDeviceConfig.h"
#include "TestSupport.h"
#include "ToolSession.h"

#include <kx4sim/SimulatedDevice.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx4 {
namespace {

// Each test calls Start first. It starts the simulated device, builds a ToolSession wired to the
// recording surfaces, and aims the target at the device's TCP port.
class FlashReadCommandTest : public ::testing::Test {
public:
    // The tweak runs before the UDP port and response wait are filled in, so those two always
    // override anything the tweak sets.
    void Start(const std::function<void(AppSettings&)>& tweak = {},
               const kx4sim::DeviceConfig& config = test::SimulatedDeviceAt(19200))
    {
        device = std::make_unique<kx4sim::SimulatedDevice>(config);
        ASSERT_TRUE(device->start());
        AppSettings settings;
        if (tweak) {
            tweak(settings);
        }
        // The discovery port is taken from the running device so detection reaches the simulator,
        // not a real network.
        settings.network.udpPort = device->udpPort();
        settings.run.ResWaitTime = 20;
        session =
            std::make_unique<ToolSession>(settings, OperatorSurfaces{&pane, &prompts, &detection, &view}, nullptr);
        session->LoadEmbeddedImage();
        target.ClientPort = device->tcpPort();
        target.IPAddress = QStringLiteral("127.0.0.2");
    }

    QString OutFile() const { return dir.filePath(QStringLiteral("old.mot")); }

    // Declared first, so it is constructed before every other member and destroyed after them all.
    ScopedTiming timing{FastTiming()};
    QTemporaryDir dir;
    test::RecordingLogPane pane;
    test::RecordingPrompts prompts;
    test::FakeDetectionView detection;
    tagTCPIPPara target;  // the device server the start-up check is given
    test::RecordingView view;
    // Members are destroyed in reverse order, so the session, declared later, goes first and never
    // outlives its device.
    std::unique_ptr<kx4sim::SimulatedDevice> device;  // outlives the session
    std::unique_ptr<ToolSession> session;
};

TEST_F(FlashReadCommandTest, TheViewSeesTheStepsLikeAnUpdatesAndTheVerdict)
{
    Start();
    // The second argument is the re-write flag; false here, as in a normal run.
    ASSERT_TRUE(session->Detect(target, false).Found());
    // Detection's own log lines are dropped, so the pane holds only the read's output.
    pane.lines.clear();
    const ReadFlashOutcome read = session->ReadFlash({.outputPath = OutFile()});
    ASSERT_TRUE(read.Ok()) << pane.lines.join('\n').toStdString();
    EXPECT_EQ(read.filePath, OutFile());
    EXPECT_EQ(read.read, FlashReadOutcome::Read);
    EXPECT_EQ(read.romVersionBefore, "N468-1.00");
    EXPECT_EQ(read.romVersionAfter, "N468-1.00");
    EXPECT_FALSE(read.stopRequested);
    // A read reports to the view exactly as an update does: one start, one end, and the steps up
    // to Read, with no Erase, Write or Verify.
    EXPECT_EQ(view.updatesStarted, 1);
    EXPECT_EQ(view.updatesEnded, 1);
    EXPECT_EQ(view.notice, QStringLiteral("読み出し中は、電源を切らないでください"));
    EXPECT_EQ(view.steps,
              (QList<UpdateStep>{UpdateStep::Entry, UpdateStep::Setup, UpdateStep::IdCheck, UpdateStep::Read}));
    EXPECT_EQ(view.stepTexts, (QStringList{"読み出し開始...", "書込設定中...", "ID照合中...", "リード中..."}));
    EXPECT_EQ(view.titles, (QStringList{"", "", "ID照合", "リード"}));
    EXPECT_EQ(view.maxProgress, 100);
    ASSERT_EQ(view.verdicts.size(), 1);
    EXPECT_TRUE(view.verdicts.first().ok);
    EXPECT_EQ(view.verdicts.first().headline, QStringLiteral("ファームウェアの読み出しが正常に終了しました"));
    EXPECT_EQ(view.sounds, QList<ResultSound>{ResultSound::Success});
    // The log starts and ends with an empty line. Each label is padded to 11 columns before ":
    // OK".
    EXPECT_EQ(pane.lines, (QStringList{QString(), "書込設定   : OK", "ID照合     : OK", "リード     : OK",
                                       "Firmware file : " + OutFile(), "ROM Verision : N468-1.00",
                                       "ファームウェアの読み出しが正常に終了しました。", QString()}));
    EXPECT_FALSE(session->Busy());
}

// In re-write mode the start-up check found no speed: after the read the R/W is
// found again over the five speeds, as after an update, and runs its firmware.
TEST_F(FlashReadCommandTest, InReWriteModeTheRestartFindsTheRwsOwnSpeedAsAnUpdateDoes)
{
    kx4sim::DeviceConfig config = test::SimulatedDeviceAt(115200);
    // The simulator starts in its boot program at 115200, so detection must run with the re-write
    // flag set to true.
    config.bootAtPowerOn = true;  // left in its boot program, reached without the firmware
    Start({}, config);
    ASSERT_TRUE(session->Detect(target, true).Found());
    pane.lines.clear();
    const ReadFlashOutcome read = session->ReadFlash({.outputPath = OutFile()});
    ASSERT_TRUE(read.Ok()) << pane.lines.join('\n').toStdString();
    EXPECT_EQ(read.failingStep, UpdateStep::None);
    EXPECT_EQ(read.filePath, OutFile());
    EXPECT_TRUE(QFileInfo(OutFile()).size() > 0);
    EXPECT_EQ(read.romVersionAfter, "N468-1.00");
    // The restart finds the reader again at 115200 after the other speeds named in the message
    // give no answer.
    EXPECT_EQ(session->Reader().Speed, SpeedIndex::Bps115200) << "19200, 38400 and 9600 stayed silent";
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.mode, kx4sim::DeviceMode::Firmware);
    // No boot-entry command was sent because the device was already in its boot program. The full
    // read is the count the stop test stays below.
    EXPECT_EQ(after.counters.bootEntries, 0) << "no program-mode command was needed";
    EXPECT_EQ(after.counters.restarts, 1);
    EXPECT_EQ(after.counters.memoryReads, 1024);
    EXPECT_EQ(pane.lines, (QStringList{QString(), "書込設定   : OK", "ID照合     : OK", "リード     : OK",
                                       "Firmware file : " + OutFile(), "ROM Verision : N468-1.00",
                                       "ファームウェアの読み出しが正常に終了しました。", QString()}));
}

TEST_F(FlashReadCommandTest, WithoutAReaderOrWhileAnotherExchangeRunsNothingIsSent)
{
    Start();
    // Before any detection, the read is refused at the Detect step with one error prompt and no
    // TCP connection.
    const ReadFlashOutcome unchecked = session->ReadFlash({.outputPath = OutFile()});
    EXPECT_EQ(unchecked.result, ReadFlashResult::NotFound);
    EXPECT_EQ(unchecked.failingStep, UpdateStep::Detect);
    EXPECT_EQ(prompts.errors.size(), 1) << "the start-up check's reason";
    EXPECT_EQ(device->counters().tcpConnects, 0);

    ASSERT_TRUE(session->Detect(target, false).Found());
    // Asked for while an update runs (from its progress): refused, the update goes on.
    std::optional<ReadFlashOutcome> nested;
    // Calls ReadFlash from inside the update's own progress callback, only once, at the first
    // positive percent.
    view.onProgress = [&](int percent) {
        if (!nested && percent > 0) {
            nested = session->ReadFlash({.outputPath = OutFile()});
        }
    };
    EXPECT_TRUE(session->Update().Ok());
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->result, ReadFlashResult::Busy);
    // No memory reads means the nested read sent nothing. The update here makes no reads of its
    // own either.
    EXPECT_EQ(device->counters().memoryReads, 0);
    EXPECT_FALSE(QFileInfo::exists(OutFile()));
}

TEST_F(FlashReadCommandTest, AStopDuringTheReadEndsItButTheRwIsRestartedFirst)
{
    Start();
    ASSERT_TRUE(session->Detect(target, false).Found());
    // A Cancel during the read must come back Deferred; any other answer fails the test at once.
    view.onProgress = [&](int percent) {
        if (percent >= 10 && view.steps.last() == UpdateStep::Read &&
            session->Cancel() != ToolSession::CancelOutcome::Deferred) {
            ADD_FAILURE() << "the stop is held until the R/W is restarted";
        }
    };
    const ReadFlashOutcome read = session->ReadFlash({.outputPath = OutFile()});
    EXPECT_EQ(read.result, ReadFlashResult::Ng);
    EXPECT_EQ(read.failingStep, UpdateStep::Read);
    // A stop inside the read gives Ng at Read with a Cancelled outcome, yet stopRequested tells it
    // apart from a failed read.
    EXPECT_EQ(read.read, FlashReadOutcome::Cancelled);
    EXPECT_TRUE(read.stopRequested);
    EXPECT_TRUE(read.filePath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(OutFile()));
    // The folder being empty also rules out any partial or temporary file.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no temporary file left either";
    EXPECT_EQ(read.romVersionAfter, "N468-1.00") << "restarted and answering";
    EXPECT_TRUE(session->Cancelled()) << "the stop took effect once the R/W ran again";
    const kx4sim::Snapshot after = device->snapshot();
    EXPECT_EQ(after.mode, kx4sim::DeviceMode::Firmware);
    EXPECT_EQ(after.counters.restarts, 1);
    // Fewer reads than a full read: the stop cut the read short.
    EXPECT_LT(after.counters.memoryReads, 1024);
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("ファイルは作成していません。")));
    // A stop reads as a stop: no failed read, no connection to check.
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("リード     : 中断")));
    EXPECT_FALSE(pane.lines.contains(QStringLiteral("リード     : NG")));
    EXPECT_EQ(pane.lines.mid(pane.lines.size() - 2),
              (QStringList{QStringLiteral("ファームウェアの読み出しを中断しました。"), QString()}));
    ASSERT_EQ(view.verdicts.size(), 1);
    EXPECT_EQ(view.verdicts.first().headline, QStringLiteral("ファームウェアの読み出しを中断しました"));
}

// An English run: the same steps, their labels in the same column, the verdict and a
// stop in English.
class FlashReadInEnglish : public FlashReadCommandTest {
protected:
    // A fixture member, so the English texts are in force for the whole test body and removed only
    // after the session is destroyed.
    test::EnglishTexts english;
};

TEST_F(FlashReadInEnglish, TheStepsAndTheVerdictAreEnglish)
{
    // The run's language setting is English too, so the texts and the setting agree.
    Start([](AppSettings& s) { s.language = Language::English; });
    ASSERT_TRUE(session->Detect(target, false).Found());
    pane.lines.clear();
    ASSERT_TRUE(session->ReadFlash({.outputPath = OutFile()}).Ok()) << pane.lines.join('\n').toStdString();
    EXPECT_EQ(view.notice, QStringLiteral("Do not switch off while reading"));
    EXPECT_EQ(view.stepTexts,
              (QStringList{"Starting the read...", "Setting up...", "Checking the ID code...", "Reading..."}));
    EXPECT_EQ(view.titles, (QStringList{"", "", "ID check", "Read"}));
    EXPECT_EQ(view.verdicts.first().headline, QStringLiteral("The firmware was read successfully"));
    EXPECT_EQ(pane.lines, (QStringList{QString(), "Setup      : OK", "ID check   : OK", "Read       : OK",
                                       "Firmware file : " + OutFile(), "ROM Verision : N468-1.00",
                                       "The firmware was read successfully.", QString()}));
}

TEST_F(FlashReadInEnglish, AStopReadsAsAStop)
{
    Start([](AppSettings& s) { s.language = Language::English; });
    ASSERT_TRUE(session->Detect(target, false).Found());
    view.onProgress = [&](int percent) {
        if (percent >= 10 && view.steps.last() == UpdateStep::Read) {
            // Cancel's answer is ignored here; the Deferred rule is checked in the Japanese test.
            session->Cancel();
        }
    };
    EXPECT_EQ(session->ReadFlash({.outputPath = OutFile()}).read, FlashReadOutcome::Cancelled);
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("Read       : Stopped")));
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("No file was written.")));
    EXPECT_EQ(pane.lines.mid(pane.lines.size() - 2),
              (QStringList{QStringLiteral("Reading the firmware was stopped."), QString()}));
    EXPECT_EQ(view.verdicts.first().headline, QStringLiteral("Reading the firmware was stopped"));
}

// The folder a file goes into is opened before the R/W is read: swapped for a symbolic
// link during the read, it still gets the file, and the link's target gets nothing.
void SwapForSymbolicLink(QDir parent, const QString& folder)
{
    // The real folder moves aside, a new "elsewhere" folder appears, and a link takes the old
    // name. Any lookup by path after this reaches "elsewhere".
    ASSERT_TRUE(parent.rename(folder, folder + QStringLiteral(".moved")));
    ASSERT_TRUE(parent.mkdir(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(parent.filePath(QStringLiteral("elsewhere")), parent.filePath(folder)));
}

TEST_F(FlashReadCommandTest, TheOutputFolderSwappedForALinkDuringTheReadStillGetsTheFile)
{
    Start();
    QDir parent(dir.path());
    ASSERT_TRUE(parent.mkdir(QStringLiteral("out")));
    bool swapped = false;
    // The swap happens at the first progress report, after the read has started and the output
    // folder has already been opened.
    view.onProgress = [&](int) {
        if (!swapped) {
            swapped = true;
            SwapForSymbolicLink(parent, QStringLiteral("out"));
        }
    };
    ASSERT_TRUE(session->Detect(target, false).Found());
    const ReadFlashOutcome read = session->ReadFlash({.outputPath = parent.filePath(QStringLiteral("out/old.mot"))});
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(read.Ok()) << pane.lines.join('\n').toStdString();
    // The file sits in the moved folder, so it was written through the folder opened before the
    // swap.
    EXPECT_TRUE(QFileInfo(parent.filePath(QStringLiteral("out.moved/old.mot"))).isFile());
    EXPECT_TRUE(QDir(parent.filePath(QStringLiteral("elsewhere")))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << "nothing written through the link: "
        << QDir(parent.filePath(QStringLiteral("elsewhere")))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
               .join(' ')
               .toStdString();
}

TEST_F(FlashReadCommandTest, TheBackupsFolderSwappedForALinkDuringTheKeepReadGetsNoFile)
{
    QDir parent(dir.path());
    // Turning keep-old-firmware on makes Update read the old firmware into the backups folder
    // first.
    Start([&](AppSettings& settings) {
        settings.backup.folder = parent.filePath(QStringLiteral("backups"));
        settings.run.fKeepOldFirmware = 1;
    });
    bool swapped = false;
    view.onProgress = [&](int) {
        // The keep-read is the first step that reports progress.
        if (!swapped && view.steps.contains(UpdateStep::Read)) {
            swapped = true;
            SwapForSymbolicLink(parent, QStringLiteral("backups"));
        }
    };
    ASSERT_TRUE(session->Detect(target, false).Found());
    const UpdateOutcome update = session->Update();
    EXPECT_TRUE(swapped);
    ASSERT_TRUE(update.Ok()) << pane.lines.join('\n').toStdString();
    const QDir moved(parent.filePath(QStringLiteral("backups.moved")));
    // Both the firmware copy and the settings backup went to the moved folder, one of each.
    EXPECT_EQ(moved.entryList({QStringLiteral("KX4-firmware_*.mot")}, QDir::Files).size(), 1);
    EXPECT_EQ(moved.entryList({QStringLiteral("KX4-settings_*.txt")}, QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(parent.filePath(QStringLiteral("elsewhere")))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << "nothing written through the link: "
        << QDir(parent.filePath(QStringLiteral("elsewhere")))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
               .join(' ')
               .toStdString();
}

}  // namespace
}  // namespace kx4
