/*
 * Drives UpdateSequence against FakeSteps, a scripted UpdateSteps that records each device step in
 * order, can fail or throw at a chosen step, and gives configurable answers for restarts, ROM
 * version queries and the backup folder. The fixture builds a loaded image carrying the entry
 * code, a found reader at 19200 bit/s and run settings with no response wait. It then wires the
 * controller, image, reader, exchange lock, prompts and image acceptance into one sequence. The
 * tests compare the recorded step calls, the log pane's lines, the view's events and the
 * UpdateOutcome to pin the step order, what still runs after a failure, which refusals come before
 * any device contact, and how a CancelGate holds a stop request until the reader runs firmware
 * again.
 */
#include "RecordingSurfaces.h"
#include "TFlashWrRXCont.h"
#include "TestSupport.h"
#include "UpdateSequence.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

namespace kx4 {
namespace {

using test::RecordingLogPane;
using test::RecordingPrompts;
using test::RecordingView;

// One value per recorded device step; no override ever runs Throw, so it serves as the default for
// failAt and throwAt, meaning nothing fails or throws.
enum class Step { EnterBootMode, Setup, IdCode, Keep, Erase, Program, Verify, Crc, Query, Restore, Throw };

// Device steps that succeed unless told otherwise, recording their calls.
class FakeSteps : public UpdateSteps {
public:
    // Every step routed through Run is appended to calls in the order the sequence asks for it.
    bool EnterBootMode() override { return Run(Step::EnterBootMode); }
    bool SetupBootMode() override { return Run(Step::Setup); }
    bool CheckIdCode(bool) override { return Run(Step::IdCode); }
    bool EraseUserArea(bool) override { return Run(Step::Erase); }
    bool ProgramUserArea(bool) override { return Run(Step::Program); }
    bool VerifyUserArea(bool) override { return Run(Step::Verify); }
    bool CheckImageCrc() override { return Run(Step::Crc); }
    // The restart is kept out of calls and only counted; its answer comes from
    // restartAcknowledged.
    bool RestartReader() override
    {
        ++restarts;
        return restartAcknowledged;
    }
    bool QueryRomVersion(bool) override
    {
        ++queries;
        // queriesToFail counts down on each query, and while its value before the decrement is
        // positive the query fails without calling Run; with 3, the first three queries fail
        // unrecorded and the fourth records Step::Query and succeeds, unless failAt or throwAt is
        // Query.
        return queriesToFail-- <= 0 && Run(Step::Query);
    }
    bool RestoreReaderSettings() override { return Run(Step::Restore); }
    bool KeepOldFirmware() override
    {
        const bool kept = Run(Step::Keep);
        // A successful keep reports a fixed copy path and a failed one clears it, so a failed keep
        // leaves the outcome's firmwareCopyPath empty.
        copyPath = kept ? QStringLiteral("/b/KX4-firmware.mot") : QString();
        return kept;
    }
    QString LastFirmwareCopyPath() const override { return copyPath; }
    QString LastBackupPath() const override { return backupPath; }
    bool PrepareBackupFolder() override
    {
        // Counted so tests can show the folder was checked once, or never when no backup is
        // needed.
        ++backupFolderChecks;
        return backupFolderWritable;
    }

    // The step is recorded and the hook called before it throws or fails, so a step that throws or
    // fails still appears in calls and the hook still runs inside it.
    bool Run(Step step)
    {
        calls.append(step);
        if (onStep) {
            onStep(step);
        }
        if (step == throwAt) {
            throw std::runtime_error("device step broke");
        }
        return step != failAt;
    }

    std::function<void(Step)> onStep;  // called inside each step
    Step failAt = Step::Throw;
    Step throwAt = Step::Throw;
    // Queries still to fail before one is answered; see QueryRomVersion.
    int queriesToFail = 0;
    int queries = 0;
    int restarts = 0;
    // false makes RestartReader report that the reader did not acknowledge the restart.
    bool restartAcknowledged = true;
    // Returned as the settings backup path; the outcome is expected to carry it only in some
    // cases.
    QString backupPath;
    QString copyPath;
    int backupFolderChecks = 0;
    bool backupFolderWritable = true;
    QList<Step> calls;
};

// The entry code as the R/W's firmware carries it: its characters and a NUL.
std::vector<std::uint8_t> EntryCodeField(const QByteArray& code)
{
    std::vector<std::uint8_t> field(code.begin(), code.end());
    field.push_back(0);
    return field;
}

class UpdateSequenceTest : public ::testing::Test {
protected:
    UpdateSequenceTest()
    {
        settings.ResWaitTime = 0;
        const std::uint8_t firmware[] = {0x12, 0x34};
        // Two bytes at offset 0 give the image data outside the kept top of the window, so the
        // update has something to program; the entry code then marks it as this reader's firmware.
        image.WriteAt(0, firmware);
        image.WriteAt(kEntryCodeOffset, EntryCodeField(keys.entryCode));
        image.SetImageLoaded(true);
        reader.ReaderFound = 1;
        reader.Speed = SpeedIndex::Bps19200;  // no speed switch needed for the boot program
        // FakeSteps never changes RomVersion, so the ROM version line logged after an update shows
        // this value.
        reader.RomVersion = "N468-2.00";
    }

    static TimingTable ShortLinkWait()
    {
        TimingTable t;
        t.linkTimeout = Millis{50};  // the fake steps need no link; reconnects fail fast
        return t;
    }

    // Declared first, so the short link wait is in force before the later members are built and
    // until after they are destroyed.
    ScopedTiming timing{ShortLinkWait()};
    RecordingLogPane pane;
    RecordingPrompts prompts;
    TFlashWrRXCont controller{nullptr, &pane, {.prompts = &prompts}};
    FirmwareImage image = test::BlankImage();
    RunSettings settings;
    // The log reads settings.fDispDebugInfo, which exists by now because members are built in
    // declaration order; the same order puts keys, imageSettings and settings before acceptance,
    // and everything before sequence.
    SessionLog log{&pane, settings.fDispDebugInfo};
    FakeSteps steps;
    RecordingView view;
    ReaderState reader;
    ExchangeLock exchange;
    ProtocolKeys keys;
    ImageSettings imageSettings;
    FirmwareAcceptance acceptance{keys, imageSettings, settings};
    // Tests change steps, settings, image, reader and keys after this line, and the runs act on
    // those changes, so the sequence reads them when it runs.
    UpdateSequence sequence{{controller, image, reader, exchange, prompts, acceptance}, steps, view, log, settings};
};

const QString kAdviceConnection = QStringLiteral("R/Wの接続、設定を確認してください。");

TEST_F(UpdateSequenceTest, TheOldFirmwareIsKeptAfterTheIdCheckAndBeforeTheErase)
{
    settings.fKeepOldFirmware = 1;
    settings.fInit = 0;  // the folder is proved for the copy alone too
    // TB_WriteClick is the Update command; it returns true for a successful run.
    ASSERT_TRUE(sequence.TB_WriteClick());
    EXPECT_EQ(steps.backupFolderChecks, 1);
    // The keep runs after the ID check and before the erase; the firmware route checks a CRC
    // instead of a read-back verify, and with fInit 0 no restore follows the ROM version query.
    EXPECT_EQ(steps.calls, (QList<Step>{Step::EnterBootMode, Step::Setup, Step::IdCode, Step::Keep, Step::Erase,
                                        Step::Program, Step::Crc, Step::Query}));
    EXPECT_EQ(view.steps,
              (QList<UpdateStep>{UpdateStep::Entry, UpdateStep::Setup, UpdateStep::IdCheck, UpdateStep::Read,
                                 UpdateStep::Erase, UpdateStep::Write, UpdateStep::Verify}));
    EXPECT_EQ(view.stepTexts.at(3), QStringLiteral("リード中..."));
    EXPECT_EQ(view.titles.at(3), QStringLiteral("リード"));
    // mid(1, 4) skips the leading empty line and shows the read's line between the ID check and
    // the erase.
    EXPECT_EQ(pane.lines.mid(1, 4),
              (QStringList{QStringLiteral("書込設定   : OK"), QStringLiteral("ID照合     : OK"),
                           QStringLiteral("リード     : OK"), QStringLiteral("イレース   : OK")}));
    EXPECT_EQ(sequence.Outcome().firmwareCopyPath, QStringLiteral("/b/KX4-firmware.mot"));
}

TEST_F(UpdateSequenceTest, WhatCannotBeKeptIsNotErasedAndTheRwIsRestarted)
{
    settings.fKeepOldFirmware = 1;
    steps.failAt = Step::Keep;
    EXPECT_FALSE(sequence.TB_WriteClick());
    // After the failed keep, the restart and a ROM version query follow, and there is no erase.
    EXPECT_EQ(steps.calls, (QList<Step>{Step::EnterBootMode, Step::Setup, Step::IdCode, Step::Keep, Step::Query}));
    EXPECT_EQ(steps.restarts, 1) << "nothing was erased: the R/W runs its old firmware again";
    EXPECT_EQ(sequence.Outcome().result, UpdateResult::Ng);
    EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::Read);
    // No restore was tried, because the run ended before any new firmware existed.
    EXPECT_EQ(sequence.Outcome().settings, SettingsRestoreState::NotAttempted);
    EXPECT_TRUE(sequence.Outcome().firmwareCopyPath.isEmpty());
    const QStringList expected{QStringLiteral("リード     : NG"),
                               QStringLiteral("元のファームウェアを保存できなかったため、イレースせずに終了します。"
                                              "R/Wのファームウェアは元のままです。"),
                               QStringLiteral("ROM Verision : N468-2.00"),
                               QStringLiteral("アップデートに失敗しました。")};
    // mid(3, 4) starts at the read's NG line, followed by the line saying nothing was erased, the
    // ROM version line and the failure line.
    EXPECT_EQ(pane.lines.mid(3, 4), expected);

    // Without a folder to keep it in, the R/W is not even asked into program mode.
    steps.calls.clear();
    // fKeepOldFirmware is still 1, so with the folder unwritable the run stops at Backup before
    // any device step.
    steps.backupFolderWritable = false;
    settings.fInit = 0;
    EXPECT_FALSE(sequence.TB_WriteClick());
    EXPECT_TRUE(steps.calls.isEmpty());
    EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::Backup);
}
const QString kAdvicePower = QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。");
const QString kAdviceAgain = QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。");
const QString kAdviceRewrite =
    QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。");

TEST_F(UpdateSequenceTest, SuccessfulRunLogsEveryStepAndRestores)
{
    EXPECT_TRUE(sequence.TB_WriteClick());
    // The log opens and closes with an empty line; FLASH DATA follows the verification because
    // fInit is 1 by default, so settings are to be restored.
    const QStringList expected{QString(),
                               QStringLiteral("書込設定   : OK"),
                               QStringLiteral("ID照合     : OK"),
                               QStringLiteral("イレース   : OK"),
                               QStringLiteral("ライト     : OK"),
                               QStringLiteral("ベリファイ : OK"),
                               QStringLiteral("FLASH DATA : OK"),
                               QString(),
                               QStringLiteral("ROM Verision : N468-2.00"),
                               QStringLiteral("アップデートが正常に終了しました。"),
                               QString()};
    EXPECT_EQ(pane.lines, expected);
    // The default fCpuProg 1 takes the firmware route: CRC check, version query, then restore; the
    // restart is not recorded in calls.
    EXPECT_EQ(steps.calls, (QList<Step>{Step::EnterBootMode, Step::Setup, Step::IdCode, Step::Erase, Step::Program,
                                        Step::Crc, Step::Query, Step::Restore}));
    EXPECT_EQ(sequence.Outcome().result, UpdateResult::Ok);
    // failure stays Other on success, so success has to be read from result.
    EXPECT_EQ(sequence.Outcome().failure, kx4::UpdateFailure::Other);
    EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::None);
    // The events in order: the steps with their texts and titles, then one verdict.
    EXPECT_EQ(view.notice, QStringLiteral("書き込み中は、電源を切らないでください"));
    EXPECT_EQ(view.steps, (QList<UpdateStep>{UpdateStep::Entry, UpdateStep::Setup, UpdateStep::IdCheck,
                                             UpdateStep::Erase, UpdateStep::Write, UpdateStep::Verify}));
    EXPECT_EQ(view.stepTexts, (QStringList{"書き込み開始...", "書込設定中...", "ID照合中...", "イレース中...",
                                           "ライト中...", "ベリファイ中..."}));
    // The entry and setup steps carry no title; the later ones do.
    EXPECT_EQ(view.titles, (QStringList{"", "", "ID照合", "イレース", "ライト", "ベリファイ"}));
    ASSERT_EQ(view.verdicts.size(), 1);
    EXPECT_TRUE(view.verdicts.last().ok);
    EXPECT_EQ(view.verdicts.last().headline, QStringLiteral("アップデートが正常に終了しました"));
    EXPECT_EQ(view.sounds, QList<ResultSound>{ResultSound::Success});
    // A normal OK leaves the Update command enabled; an OK in rewrite mode disables it.
    EXPECT_TRUE(view.updateCommandsEnabled);
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.updatesStarted, 1);
    EXPECT_EQ(view.updatesEnded, 1);
}

TEST_F(UpdateSequenceTest, WithoutRestoreNoFlashDataLine)
{
    settings.fInit = 0;
    EXPECT_TRUE(sequence.RunUpdate());
    EXPECT_FALSE(pane.lines.contains(QStringLiteral("FLASH DATA : OK")));
    EXPECT_FALSE(pane.lines.contains(QStringLiteral("FLASH DATA : NG")));
    // The ROM version line still appears, because the version query runs without the restore.
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("ROM Verision : N468-2.00")));
    EXPECT_FALSE(steps.calls.contains(Step::Restore));
}

// What became of the R/W's settings, by where the update ended.
struct SettingsStateCase {
    const char* name;
    Step failAt;
    int queriesToFail;
    int fInit;
    bool ok;
    SettingsRestoreState settings;
    bool backupReported;
};

class UpdateSettingsState : public UpdateSequenceTest, public ::testing::WithParamInterface<SettingsStateCase> {};

TEST_P(UpdateSettingsState, ResultCarriesTheSettingsStateAndBackup)
{
    const SettingsStateCase& c = GetParam();
    steps.failAt = c.failAt;
    steps.queriesToFail = c.queriesToFail;
    // The backup path is set on the steps for every row; the outcome must carry it only where
    // backupReported is true.
    steps.backupPath = QStringLiteral("/backups/127.0.0.2_23.kx4settings");
    settings.fInit = c.fInit;
    EXPECT_EQ(sequence.RunUpdate(), c.ok);
    const UpdateOutcome& result = sequence.Outcome();
    EXPECT_EQ(result.Ok(), c.ok);
    EXPECT_EQ(result.settings, c.settings);
    EXPECT_EQ(result.settingsBackupPath, c.backupReported ? steps.backupPath : QString());
}

// Only the rows whose run reached the restore report the backup path, whether that restore
// succeeded or failed. A reader silent after the restart is NotRestored with no path, failures at
// the erase or the CRC check stop before the restore, and fInit 0 wants no restore.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateSettingsState,
    ::testing::Values(
        SettingsStateCase{"Restored", Step::Throw, 0, 1, true, SettingsRestoreState::Restored, true},
        SettingsStateCase{"RestoreFailed", Step::Restore, 0, 1, false, SettingsRestoreState::NotRestored, true},
        // The R/W never answers after the restart: new firmware, settings never carried across.
        SettingsStateCase{"SilentAfterRestart", Step::Throw, 99, 1, false, SettingsRestoreState::NotRestored, false},
        SettingsStateCase{"EraseFailed", Step::Erase, 0, 1, false, SettingsRestoreState::NotAttempted, false},
        SettingsStateCase{"VerifyFailed", Step::Crc, 0, 1, false, SettingsRestoreState::NotAttempted, false},
        SettingsStateCase{"NoRestoreWanted", Step::Throw, 0, 0, true, SettingsRestoreState::NotAttempted, false}),
    [](const ::testing::TestParamInfo<SettingsStateCase>& info) { return std::string(info.param.name); });

TEST(SettingsRestoreStateName, NamesTheThreeStates)
{
    EXPECT_EQ(SettingsRestoreStateName(SettingsRestoreState::Restored), QStringLiteral("restored"));
    EXPECT_EQ(SettingsRestoreStateName(SettingsRestoreState::NotRestored), QStringLiteral("not restored"));
    EXPECT_EQ(SettingsRestoreStateName(SettingsRestoreState::NotAttempted), QStringLiteral("not attempted"));
}

struct FailureCase {
    Step failAt;
    // Compared with the outcome's failure converted to int.
    int failureCode;
    UpdateStep failingStep;
    QStringList tail;  // the last lines of the log
};

// Lets gtest print a parameter as its step number instead of raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << "step " << static_cast<int>(c.failAt);
}

// Inside this namespace the fixture's name hides the UpdateFailure enum from unqualified lookup,
// which is why the tests write kx4::UpdateFailure.
class UpdateFailure : public UpdateSequenceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailure, EndsNgWithAdviceAndDisabledUpdateCommand)
{
    steps.failAt = GetParam().failAt;
    EXPECT_FALSE(sequence.TB_WriteClick());
    const QStringList& tail = GetParam().tail;
    ASSERT_GE(pane.lines.size(), tail.size());
    // Only the tail of the log is compared, as the earlier lines depend on how far the run got.
    EXPECT_EQ(pane.lines.mid(pane.lines.size() - tail.size()), tail);
    EXPECT_EQ(static_cast<int>(sequence.Outcome().failure), GetParam().failureCode);
    EXPECT_EQ(sequence.Outcome().failingStep, GetParam().failingStep);
    EXPECT_EQ(sequence.Outcome().result, UpdateResult::Ng);
    EXPECT_FALSE(view.verdicts.last().ok);
    EXPECT_EQ(view.verdicts.last().headline, QStringLiteral("アップデートに失敗しました"));
    EXPECT_EQ(view.sounds, QList<ResultSound>{ResultSound::Failure});
    EXPECT_FALSE(view.updateCommandsEnabled);
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.updatesEnded, 1);
    EXPECT_FALSE(view.running);
    // No later recorded step runs after the failing one, not even a ROM version query.
    EXPECT_EQ(steps.calls.last(), GetParam().failAt);  // nothing runs after the failing step
}

const QString kNg = QStringLiteral("アップデートに失敗しました。");

// Failure codes are 0 for entry, setup and restore, 1 for the ID check, 2 for the erase, 3 for the
// write and 4 for the CRC check. A CRC failure leaves the write's OK as the last step line, only
// the rows with code 0 lead with the connection check, and only the write failure ends with the
// rewrite advice.
INSTANTIATE_TEST_SUITE_P(
    EachStep, UpdateFailure,
    ::testing::Values(
        FailureCase{Step::EnterBootMode,
                    0,
                    UpdateStep::Entry,
                    {"NG: SetProgMode", kNg, "", kAdviceConnection, kAdvicePower, kAdviceAgain}},
        FailureCase{Step::Setup,
                    0,
                    UpdateStep::Setup,
                    {QStringLiteral("書込設定   : NG"), kNg, "", kAdviceConnection, kAdvicePower, kAdviceAgain}},
        FailureCase{Step::IdCode,
                    1,
                    UpdateStep::IdCheck,
                    {QStringLiteral("ID照合     : NG"), kNg, "", kAdvicePower, kAdviceAgain}},
        FailureCase{Step::Erase,
                    2,
                    UpdateStep::Erase,
                    {QStringLiteral("イレース   : NG"), kNg, "", kAdvicePower, kAdviceAgain}},
        FailureCase{Step::Program,
                    3,
                    UpdateStep::Write,
                    {QStringLiteral("ライト     : NG"), kNg, "", kAdvicePower, kAdviceRewrite}},
        FailureCase{
            Step::Crc, 4, UpdateStep::Verify, {QStringLiteral("ライト     : OK"), kNg, "", kAdvicePower, kAdviceAgain}},
        FailureCase{Step::Restore,
                    0,
                    UpdateStep::Restart,
                    {"FLASH DATA : NG", "", "ROM Verision : N468-2.00", kNg, "", kAdviceConnection, kAdvicePower,
                     kAdviceAgain}}));

TEST_F(UpdateSequenceTest, ReaderSilentAfterRestart)
{
    // 99 failing queries: the reader never answers after the restart, so every version query
    // fails.
    steps.queriesToFail = 99;
    EXPECT_FALSE(sequence.RunUpdate());
    EXPECT_TRUE(pane.lines.contains("NG : Get ROM Version"));
    EXPECT_EQ(sequence.Outcome().failure, kx4::UpdateFailure::Other);
    EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::Restart);  // the verification had passed
    EXPECT_TRUE(sequence.Outcome().romVersionAfter.isEmpty());
    EXPECT_EQ(pane.lines.mid(pane.lines.size() - 3), (QStringList{kAdviceConnection, kAdvicePower, kAdviceAgain}));
}

TEST_F(UpdateSequenceTest, NoRomDataWritesOneLineAndTouchesNothing)
{
    // The image is otherwise valid; only the loaded flag is cleared.
    image.SetImageLoaded(false);
    EXPECT_FALSE(sequence.RunUpdate());
    EXPECT_EQ(pane.lines, QStringList{QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください")});
    EXPECT_EQ(view.updatesStarted, 0);
    EXPECT_TRUE(steps.calls.isEmpty());
    // Nothing started, so the Update command is left enabled.
    EXPECT_TRUE(view.updateCommandsEnabled);
}

TEST_F(UpdateSequenceTest, AnImageWithNothingToProgramCountsAsNoRomData)
{
    // Erasing for such an image would leave the R/W without firmware.
    constexpr std::size_t kKeptTop = 16384;
    struct Case {
        const char* name;
        int cpuProg;
        std::ptrdiff_t dataFromEnd;  // offset of the one data byte from the window's end; 0: none
        bool runs;
    };
    // dataFromEnd 16384 puts the byte at WindowSize - 16384, the first byte of the kept top, so
    // nothing counts; 16385 puts it one byte below, and the run goes ahead; with fCpuProg 0, even
    // the window's last byte counts.
    const Case cases[] = {
        {"erased image", 1, 0, false},
        {"data only in the kept top", 1, static_cast<std::ptrdiff_t>(kKeptTop), false},
        {"data just below the kept top", 1, static_cast<std::ptrdiff_t>(kKeptTop) + 1, true},
        {"the top is programmed without the firmware route", 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        steps.calls.clear();
        view.updatesStarted = 0;
        settings.fCpuProg = c.cpuProg;
        imageSettings.allowForeignImage = true;  // only the data counts here
        // Filling with the erased value also wipes the entry code, which is why foreign images are
        // allowed in this test.
        image.Fill(FirmwareImage::kErased);
        if (c.dataFromEnd != 0) {
            const std::uint8_t data[] = {0x00};
            image.WriteAt(image.WindowSize() - static_cast<std::size_t>(c.dataFromEnd), data);
        }
        image.SetImageLoaded(true);

        EXPECT_EQ(sequence.RunUpdate(), c.runs);
        if (c.runs) {
            EXPECT_TRUE(steps.calls.contains(Step::Erase));
        } else {
            EXPECT_EQ(pane.lines,
                      QStringList{QStringLiteral("ＲＯＭデータがありません。読み込んでから再実行してください")});
            EXPECT_TRUE(steps.calls.isEmpty()) << "nothing erased";
            EXPECT_EQ(view.updatesStarted, 0);
        }
    }
}

TEST_F(UpdateSequenceTest, UpdateCommandWithoutReaderShowsLastMessage)
{
    // The reader was not found; the Update command shows the last recorded reason, unchanged, as
    // its only error prompt.
    reader.ReaderFound = 0;
    reader.LastMessage = QStringLiteral("R/Wモジュールが見つかりませんでした。");
    EXPECT_FALSE(sequence.TB_WriteClick());
    EXPECT_EQ(prompts.errors, QStringList{reader.LastMessage});
    EXPECT_TRUE(steps.calls.isEmpty());
    EXPECT_EQ(view.updatesStarted, 0);
}

TEST_F(UpdateSequenceTest, UpdateCommandRefusedWhileAnotherExchangeRuns)
{
    // The scope holds the exchange lock until the test ends, so the command finds another exchange
    // running.
    const ExchangeLock::Scope running(exchange);
    EXPECT_FALSE(sequence.TB_WriteClick());
    EXPECT_TRUE(steps.calls.isEmpty());
}

TEST_F(UpdateSequenceTest, ExceptionInAStepEndsNgAndStillCloses)
{
    steps.throwAt = Step::Program;
    EXPECT_FALSE(sequence.RunUpdate());
    EXPECT_FALSE(view.verdicts.last().ok);
    EXPECT_EQ(view.updatesEnded, 1);
    EXPECT_FALSE(view.running);
    EXPECT_EQ(prompts.errors, QStringList{"device step broke"});
    EXPECT_TRUE(pane.lines.contains(QStringLiteral("アップデートに失敗しました。")));
}

TEST_F(UpdateSequenceTest, RewriteModeSkipsEntryAndTriesSpeedsUntilTheReaderAnswers)
{
    // No search looked at the device server: the update asks whether it is free first.
    QTcpServer deviceServer;  // keeps every connection: free
    ASSERT_TRUE(deviceServer.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    controller.SetLinkTarget(test::LinkTargetAt(QStringLiteral("127.0.0.2"), deviceServer.serverPort()));
    reader.RewriteMode = 1;
    steps.queriesToFail = 3;  // answers on the fourth speed only (115200 bit/s)
    EXPECT_TRUE(sequence.RunUpdate());
    EXPECT_FALSE(steps.calls.contains(Step::EnterBootMode));
    EXPECT_EQ(reader.Speed, SpeedIndex::Bps115200);
    EXPECT_EQ(steps.queries, 5);               // four attempts, then the query of the result
    EXPECT_FALSE(view.updateCommandsEnabled);  // OK in re-write mode disables the Update command
}

TEST_F(UpdateSequenceTest, RewriteModeLeavesADeviceServerInUseAlone)
{
    QTcpServer deviceServer;  // serves another client: turns a second one away
    ASSERT_TRUE(deviceServer.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    // Each new connection is aborted 50 ms after it is accepted, and the sequence reports that as
    // a device server in use.
    QObject::connect(&deviceServer, &QTcpServer::newConnection, [&deviceServer] {
        QTcpSocket* second = deviceServer.nextPendingConnection();
        QTimer::singleShot(50, second, [second] { second->abort(); });
    });
    reader.LinkTarget = test::LinkTargetAt(QStringLiteral("127.0.0.2"), deviceServer.serverPort());
    controller.SetLinkTarget(reader.LinkTarget);
    reader.RewriteMode = 1;

    // Run returns the outcome itself rather than a bool.
    const UpdateOutcome& outcome = sequence.Run();
    const QString text =
        QStringLiteral(
            "デバイスサーバー（127.0.0.2:%1）は、他のPCまたはツールが使用中です。R/Wには何も送っていませ"
            "ん。その作業が終わってから、もう一度実行してください。")
            .arg(deviceServer.serverPort());
    EXPECT_EQ(outcome.result, UpdateResult::InUse);
    EXPECT_EQ(outcome.failure, kx4::UpdateFailure::InUse);
    EXPECT_TRUE(steps.calls.isEmpty()) << "nothing was sent";
    EXPECT_EQ(view.updatesStarted, 0);
    EXPECT_EQ(prompts.errors, QStringList{text});
    EXPECT_EQ(pane.lines, QStringList{text}) << "no advice to switch the R/W off and on";
}

TEST_F(UpdateSequenceTest, ReadBackVerificationWithoutFirmwareRoute)
{
    // Without the firmware route there is no program-mode entry, a read-back Verify replaces the
    // CRC check, and there is no restart, version query or restore.
    settings.fCpuProg = 0;
    EXPECT_TRUE(sequence.RunUpdate());
    EXPECT_EQ(steps.calls, (QList<Step>{Step::Setup, Step::IdCode, Step::Erase, Step::Program, Step::Verify}));
    EXPECT_EQ(steps.restarts, 0);
}

}  // namespace
}  // namespace kx4

namespace kx4 {
namespace {

TEST_F(UpdateSequenceTest, AnImageThatIsNotThisReadersFirmwareIsNeverWritten)
{
    // Without the entry code the R/W could never be asked into program mode again.
    const QString refusal = ImageRefusalText(ImageRefusal::NotThisFirmware);
    struct Case {
        const char* name;
        QByteArray atEntryOffset;  // written at kEntryCodeOffset over the fixture's code
        QByteArray configuredCode;
        bool allowForeign;
        bool runs;
    };
    // Each row writes ten bytes at the entry-code offset. The code with its NUL is accepted. Ten
    // 0xFF bytes, the digits with a '0' character in place of the NUL, one digit changed, or a
    // different configured code are refused, and allowForeignImage lets even the erased field
    // through.
    const Case cases[] = {
        {"the configured code and its NUL", QByteArray("408351976", 10), "408351976", false, true},
        {"erased there", QByteArray(10, '\xFF'), "408351976", false, false},
        {"no NUL after the code", "4083519760", "408351976", false, false},
        {"one digit off", QByteArray("408351977", 10), "408351976", false, false},
        {"another code configured", QByteArray("408351976", 10), "123456789", false, false},
        {"a foreign image allowed on request", QByteArray(10, '\xFF'), "408351976", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        prompts.errors.clear();
        steps.calls.clear();
        view.updatesStarted = 0;
        // Changing keys changes what the next run accepts, since acceptance was given keys at
        // construction.
        keys.entryCode = c.configuredCode;
        imageSettings.allowForeignImage = c.allowForeign;
        // The QByteArray's bytes are viewed as uint8_t using its size, so an embedded NUL is
        // written too.
        image.WriteAt(kEntryCodeOffset, std::span(reinterpret_cast<const std::uint8_t*>(c.atEntryOffset.constData()),
                                                  static_cast<std::size_t>(c.atEntryOffset.size())));

        EXPECT_EQ(sequence.RunUpdate(), c.runs);
        if (c.runs) {
            EXPECT_EQ(sequence.Outcome().imageRefusal, ImageRefusal::None);
            EXPECT_TRUE(steps.calls.contains(Step::Erase));
            continue;
        }
        EXPECT_EQ(sequence.Outcome().imageRefusal, ImageRefusal::NotThisFirmware);
        EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::Image);
        EXPECT_TRUE(steps.calls.isEmpty()) << "not even the program-mode entry";
        EXPECT_EQ(prompts.errors, QStringList{refusal});
        // The refusal text is both the only prompt and the only log line, and no update starts.
        EXPECT_EQ(pane.lines, QStringList{refusal});
        EXPECT_EQ(view.updatesStarted, 0);
    }
}

TEST_F(UpdateSequenceTest, NoUpdateStartsWithoutAWritableBackupFolder)
{
    // With the folder unwritable and the default fCpuProg 1 and fInit 1, a backup is needed, so
    // the run stops at Backup.
    steps.backupFolderWritable = false;
    EXPECT_FALSE(sequence.RunUpdate());
    EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::Backup);
    EXPECT_TRUE(steps.calls.isEmpty()) << "not even the program-mode entry";
    EXPECT_EQ(view.updatesStarted, 0);
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.first().contains(QStringLiteral("アップデートを開始しません")));

    // Without the settings carried across (or without the R/W's firmware route) no backup is made.
    for (const auto& [cpuProg, init] : {std::pair{1, 0}, std::pair{0, 1}}) {
        settings.fCpuProg = cpuProg;
        settings.fInit = init;
        steps.calls.clear();
        steps.backupFolderChecks = 0;
        // Succeeds although the folder is still unwritable, because it is never checked.
        EXPECT_TRUE(sequence.RunUpdate());
        EXPECT_EQ(sequence.Outcome().failingStep, UpdateStep::None);
        EXPECT_EQ(steps.backupFolderChecks, 0);
    }
}

// Unacknowledged, the restart may not have reached the boot program: its answer to
// a firmware command would prove nothing, so the firmware is not asked.
TEST_F(UpdateSequenceTest, AnUnacknowledgedRestartIsNgAndTheFirmwareIsNotAsked)
{
    struct Case {
        const char* name;
        bool keepOld;
        Step failAt;
        QList<Step> calls;
        UpdateStep failingStep;
        SettingsRestoreState settings;
    };
    // After a verified write, an unacknowledged restart ends at Restart with the settings
    // NotRestored; after a failed keep it ends at Read with the settings NotAttempted; in both
    // rows calls stop at the last step before the restart.
    const Case cases[] = {
        {"after the verification",
         false,
         Step::Throw,
         {Step::EnterBootMode, Step::Setup, Step::IdCode, Step::Erase, Step::Program, Step::Crc},
         UpdateStep::Restart,
         SettingsRestoreState::NotRestored},
        {"after an old firmware that could not be kept",
         true,
         Step::Keep,
         {Step::EnterBootMode, Step::Setup, Step::IdCode, Step::Keep},
         UpdateStep::Read,
         SettingsRestoreState::NotAttempted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.lines.clear();
        steps.calls.clear();
        // Counters and flags are reset for each row because both rows share one fixture.
        steps.restarts = 0;
        steps.restartAcknowledged = false;
        steps.failAt = c.failAt;
        settings.fKeepOldFirmware = c.keepOld ? 1 : 0;
        EXPECT_FALSE(sequence.TB_WriteClick());
        EXPECT_EQ(steps.calls, c.calls) << "no ROM version query, no settings restore";
        EXPECT_EQ(steps.restarts, 1);
        const UpdateOutcome& outcome = sequence.Outcome();
        EXPECT_EQ(outcome.failingStep, c.failingStep);
        EXPECT_EQ(outcome.failure, kx4::UpdateFailure::Other) << "the advice asks for a power cycle";
        EXPECT_EQ(outcome.settings, c.settings);
        EXPECT_TRUE(outcome.romVersionAfter.isEmpty());
        const qsizetype restartLine = pane.lines.indexOf(QStringLiteral("NG: Restart"));
        ASSERT_GE(restartLine, 0) << pane.lines.join('\n').toStdString();
        // The restart's NG line is followed directly by the failure line, with no ROM version line
        // between them.
        EXPECT_EQ(pane.lines.at(restartLine + 1), QStringLiteral("アップデートに失敗しました。"));
        EXPECT_TRUE(pane.lines.contains(kAdvicePower));
    }
}

// A stop in the last pass of the CRC reply's wait, or anywhere later, is held: the
// R/W is restarted and its settings written back before the stop takes effect.
TEST_F(UpdateSequenceTest, AStopFromTheCrcCheckOnIsHeldUntilTheSettingsAreBack)
{
    // The gate holds the stop: the lambda that cancels the controller runs only once the gate lets
    // the stop take effect.
    CancelGate gate([this] { controller.Cancel(); });
    // A second sequence with the same collaborators plus the gate; the fixture's own sequence has
    // no gate.
    UpdateSequence gated{{controller, image, reader, exchange, prompts, acceptance, &gate}, steps, view, log, settings};
    QList<bool> deferred;
    QList<Step> rewritingIn;
    // The hook records which steps ran while the sequence counted as rewriting, and it requests a
    // stop from inside the CRC step.
    steps.onStep = [&](Step step) {
        if (gated.Rewriting()) {
            rewritingIn.append(step);
        }
        if (step == Step::Crc) {
            // Request returns true here, meaning the stop is deferred, and the controller is not
            // cancelled yet.
            deferred.append(gate.Request());
            EXPECT_FALSE(controller.Cancelled());
        }
    };
    EXPECT_TRUE(gated.TB_WriteClick());
    EXPECT_EQ(deferred, QList<bool>{true});
    EXPECT_EQ(rewritingIn, (QList<Step>{Step::Erase, Step::Program})) << "only the erase and the write";
    EXPECT_FALSE(gated.Rewriting());
    EXPECT_EQ(steps.restarts, 1);
    // From the CRC check on, the version query and the restore still run despite the stop.
    EXPECT_EQ(steps.calls.mid(steps.calls.indexOf(Step::Crc)), (QList<Step>{Step::Crc, Step::Query, Step::Restore}));
    const UpdateOutcome& outcome = gated.Outcome();
    EXPECT_EQ(outcome.result, UpdateResult::Ok);
    EXPECT_NE(outcome.failure, kx4::UpdateFailure::Stopped);
    // The run is Ok and its failure is not Stopped, yet stopRequested records that a stop came.
    EXPECT_TRUE(outcome.stopRequested);
    EXPECT_TRUE(controller.Cancelled()) << "the stop took effect once the settings were back";
}

// A stop while the old firmware is read ends the read, and the R/W goes back to its
// old firmware (nothing was erased) before the stop takes effect.
class StopWhileKeeping : public UpdateSequenceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopWhileKeeping, RestartsTheRwFirst)
{
    CancelGate gate([this] { controller.Cancel(); });
    UpdateSequence gated{{controller, image, reader, exchange, prompts, acceptance, &gate}, steps, view, log, settings};
    settings.fKeepOldFirmware = 1;
    const bool readEnds = GetParam();  // the read completed before it saw the stop
    {
        // readEnds true lets the keep succeed; false makes it fail, as a read cut short.
        steps.failAt = readEnds ? Step::Throw : Step::Keep;
        steps.onStep = [&](Step step) {
            if (step == Step::Keep) {
                EXPECT_TRUE(gated.KeepingOldFirmware());
                EXPECT_TRUE(gate.Request()) << "held";
                EXPECT_FALSE(controller.Cancelled());
            }
        };
        EXPECT_FALSE(gated.TB_WriteClick());
        EXPECT_FALSE(gated.KeepingOldFirmware());
        // Either way, after the keep the reader is restarted and its ROM version queried, and
        // nothing is erased.
        EXPECT_EQ(steps.calls, (QList<Step>{Step::EnterBootMode, Step::Setup, Step::IdCode, Step::Keep, Step::Query}))
            << "nothing erased";
        EXPECT_EQ(steps.restarts, 1);
        EXPECT_EQ(gated.Outcome().failure, kx4::UpdateFailure::Stopped);
        EXPECT_EQ(gated.Outcome().failingStep, UpdateStep::Read);
        EXPECT_TRUE(controller.Cancelled()) << "the stop took effect once the R/W ran again";
        // The read's own line shows OK when the read completed and the interrupted text when it
        // did not.
        EXPECT_TRUE(
            pane.lines.contains(readEnds ? QStringLiteral("リード     : OK") : QStringLiteral("リード     : 中断")))
            << pane.lines.join('\n').toStdString();
        EXPECT_TRUE(pane.lines.contains(
            QStringLiteral("中断したため、イレースせずに終了します。R/Wのファームウェアは元のままです。")));
        EXPECT_TRUE(pane.lines.contains(QStringLiteral("ROM Verision : N468-2.00")));
    }
}

// Bool runs the test twice, once with the read completed and once with it cut short.
INSTANTIATE_TEST_SUITE_P(ReadEnds, StopWhileKeeping, ::testing::Bool());

}  // namespace
}  // namespace kx4
