// The workflow's texts in an English run: the advice after each failing step (with the
// printed commands as they run), the boot-mode step labels and their column, the site
// rows, detection and file refusals; and the Japanese texts again once English is gone.
#include "BootSession.h"
#include "FirmwareAcceptance.h"
#include "InEnglish.h"
#include "LinkFailure.h"
#include "PendingSettings.h"
#include "PrintedCommand.h"
#include "ReaderDetection.h"
#include "SettingsBackup.h"
#include "SiteRows.h"
#include "UpdateAdvice.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::InEnglish;
using test::TextColumns;

// These five sentences are shared by the window and retry cases below, so a change to one English
// advice sentence is made here once and every expected list follows it.
const QString kCheckConnection = QStringLiteral("Check the R/W's connection and settings.");
const QString kPowerCycle = QStringLiteral("Switch the R/W off and on again.");
const QString kQuitAndPowerCycle = QStringLiteral("Quit the program and switch the R/W off and on again.");
const QString kRestartAndRewrite = QStringLiteral("Start the program again, tick [Re-write] and write once more.");
const QString kRestartAndWriteAgain = QStringLiteral("Start the program again and write once more.");

// QCoreApplication::translate returns the installed translation for the context, or the source
// text itself when none is installed. So the same call yields English inside these tests and the
// Japanese source once the English texts are gone, as the last test relies on.
QString Translated(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

TEST_F(InEnglish, TheWindowsAdviceFollowsTheFailingStep)
{
    // Each case pairs a failing step with its whole advice list. Only Write asks for [Re-write].
    // Only Other and Stopped open with the connection check. IdCode, Erase and Verify share the
    // same two lines.
    const struct {
        UpdateFailure failure;
        QStringList lines;
    } cases[] = {
        {UpdateFailure::Write, {kQuitAndPowerCycle, kRestartAndRewrite}},
        {UpdateFailure::IdCode, {kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Erase, {kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Verify, {kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Other, {kCheckConnection, kQuitAndPowerCycle, kRestartAndWriteAgain}},
        {UpdateFailure::Stopped, {kCheckConnection, kQuitAndPowerCycle, kRestartAndWriteAgain}},
    };
    for (const auto& c : cases) {
        // The failure's numeric value goes into the failure message, so a mismatch names the case
        // that broke.
        EXPECT_EQ(WindowAdviceLines(c.failure), c.lines) << static_cast<int>(c.failure);
    }
}

// The command is the command line's own spelling of the run, as printed in Japanese,
// with --lang en so that trying again answers in English too.
TEST_F(InEnglish, TheRetryAdviceNamesTheCommandUnchanged)
{
    // Only the language is changed from the defaults. The expected command lines therefore hold
    // just host, port and --lang en.
    AppSettings settings;
    settings.language = Language::English;
    const PrintedRun run{.host = QStringLiteral("127.0.0.2"), .port = 10777, .settings = settings};
    // RetryAdviceLines never builds a command itself: it calls back with the re-write flag it
    // wants. This callback prints the run's arguments exactly as the command line would, so the
    // test checks the real spelling.
    const RetryCommand command = [&run](bool rewrite) { return PrintedCommandLine(UpdateArguments(run, rewrite)); };
    const QString update = QStringLiteral("kx4update-cli update --host 127.0.0.2 --port 10777 --lang en");
    const QString rewrite = QStringLiteral("kx4update-cli update --rewrite --host 127.0.0.2 --port 10777 --lang en");
    // Erase and Write always advise re-write mode, even when the run had rewrite false. IdCode
    // keeps the run's own mode and adds the --id-code hint. Other and Stopped keep the run's mode
    // and lead with the connection check.
    const struct {
        UpdateFailure failure;
        bool rewrite;
        QStringList lines;
    } cases[] = {
        {UpdateFailure::Erase, false, {kPowerCycle, "To write again in re-write mode: " + rewrite}},
        {UpdateFailure::Write, false, {kPowerCycle, "To write again in re-write mode: " + rewrite}},
        {UpdateFailure::Verify, true, {kPowerCycle, "To write again in re-write mode: " + rewrite}},
        {UpdateFailure::IdCode, false, {kPowerCycle, "Check the ID code (--id-code); to write again: " + update}},
        {UpdateFailure::IdCode, true, {kPowerCycle, "Check the ID code (--id-code); to write again: " + rewrite}},
        {UpdateFailure::Other, false, {kCheckConnection, kPowerCycle, "To write again: " + update}},
        {UpdateFailure::Stopped, true, {kCheckConnection, kPowerCycle, "To write again: " + rewrite}},
    };
    for (const auto& c : cases) {
        // The failure's number is streamed out so a failing row can be found among rows that share
        // expected lines.
        EXPECT_EQ(RetryAdviceLines(c.failure, c.rewrite, command), c.lines) << static_cast<int>(c.failure);
    }
}

// A path holding "%2" is a path, not a place for another argument.
TEST_F(InEnglish, SettingsNotWrittenBackAreTheOnlyAdvice)
{
    // The window form points to the menu item. The command-line form below embeds the command it
    // is given instead.
    EXPECT_EQ(WindowNotRestoredAdviceLines(),
              (QStringList{kCheckConnection, QStringLiteral("The R/W's settings were not restored. Restore the backup "
                                                            "with the menu [File] → [Restore settings...].")}));
    // The quoted path holds "%2" on purpose. The expected text contains it unchanged, so the
    // command must not pass through a second QString::arg, which would replace that marker.
    const QString command = QStringLiteral("kx4update-cli settings-restore --from '/b %2.txt' --lang en");
    EXPECT_EQ(NotRestoredAdviceLines(command),
              (QStringList{kCheckConnection, "The R/W's settings were not restored. To restore them: " + command}));
}

// Every log label of a boot-mode step takes the 11 columns its Japanese takes, so that
// "Setup      : OK" lines align as "書込設定   : OK" lines do.
TEST_F(InEnglish, TheStepLabelsKeepTheirColumn)
{
    // One row per boot step: the English log label with its padding, the title (empty when the
    // step has none) and the dialog text. The keep-old-firmware read and the firmware read share
    // all three English texts.
    const struct {
        const BootStep* row;
        const char* label;
        const char* title;
        const char* dialog;
    } cases[] = {
        {&boot_steps::kSetup, "Setup      ", "", "Setting up..."},
        {&boot_steps::kIdCheck, "ID check   ", "ID check", "Checking the ID code..."},
        {&boot_steps::kKeepOldFirmware, "Read       ", "Read", "Reading..."},
        {&boot_steps::kReadFirmware, "Read       ", "Read", "Reading..."},
        {&boot_steps::kErase, "Erase      ", "Erase", "Erasing..."},
        {&boot_steps::kWrite, "Write      ", "Write", "Writing..."},
        {&boot_steps::kVerify, "Verify     ", "Verify", "Verifying..."},
    };
    for (const auto& c : cases) {
        // logName is the Japanese source text. Both it and its translation must measure 11 text
        // columns; for example, "Setup" is 5 columns plus 6 spaces.
        const QString japanese = QString::fromUtf8(c.row->logName);
        // The context "kx4::BootSession" must match the one the translations were made under. With
        // any other context the Japanese source comes back and the label check fails.
        const QString english = Translated("kx4::BootSession", c.row->logName);
        EXPECT_EQ(TextColumns(japanese), 11) << japanese.toStdString();
        EXPECT_EQ(english, QString::fromUtf8(c.label));
        EXPECT_EQ(TextColumns(english), 11) << english.toStdString();
        // Setup has an empty title, so its title lookup is skipped.
        if (*c.row->title != '\0') {
            EXPECT_EQ(Translated("kx4::BootSession", c.row->title), QString::fromUtf8(c.title));
        }
        EXPECT_EQ(Translated("kx4::BootSession", c.row->dialogText), QString::fromUtf8(c.dialog));
    }
}

TEST_F(InEnglish, SiteRowsNameTheirStateAndStep)
{
    // Builds a row at a fixed address and port. Percent -1 means none is shown: the Running
    // "start" row reads "Start" with no percentage.
    const auto row = [](SiteRowState state, const QString& step = {}, int percent = -1, bool notRestored = false) {
        SiteRow r;
        r.address = QStringLiteral("127.0.0.1");
        r.port = 10777;
        r.state = state;
        r.step = step;
        r.percent = percent;
        r.settingsNotRestored = notRestored;
        return r;
    };
    // Found reads as "Not surveyed". Running shows its step name capitalised, plus " 42%" only
    // when a percent is given. Ok with settingsNotRestored appends " / settings not restored".
    const struct {
        SiteRow row;
        const char* text;
    } cases[] = {
        {row(SiteRowState::Found), "Not surveyed"},
        {row(SiteRowState::NeedsUpdate), "Needs update"},
        {row(SiteRowState::Current), "Up to date"},
        {row(SiteRowState::NotFound), "Not found"},
        {row(SiteRowState::Busy), "In use"},
        {row(SiteRowState::Pending), "Waiting"},
        {row(SiteRowState::Running, QStringLiteral("write"), 42), "Write 42%"},
        {row(SiteRowState::Running, QStringLiteral("start")), "Start"},
        {row(SiteRowState::SurveyFailed), "Survey NG"},
        {row(SiteRowState::Ok, {}, -1, true), "OK / settings not restored"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SiteStateText(c.row), QString::fromUtf8(c.text)) << c.text;
    }
    // A finished row carries the failing step's title, taken in the language of the run.
    SiteRow ended = row(SiteRowState::NeedsUpdate);
    TargetRun run;
    run.started = true;
    run.result = TargetResult::Interrupted;
    run.failingStep = UpdateStep::Erase;
    // Interrupted at Erase reads "Stopped (Erase)": the step's title is taken through the English
    // translation.
    TakeUpdate(ended, run);
    EXPECT_EQ(SiteStateText(ended), QStringLiteral("Stopped (Erase)"));
    run.result = TargetResult::Ng;
    run.failingStep = UpdateStep::IdCheck;
    TakeUpdate(ended, run);
    // The second run's Ng result and IdCheck step replace the earlier Interrupted/Erase text
    // entirely.
    EXPECT_EQ(SiteStateText(ended), QStringLiteral("NG (ID check)"));
}

TEST_F(InEnglish, TheSiteSummaryCountsEachResult)
{
    // Every run is marked started, so only the result differs between the entries of each list.
    const auto ended = [](TargetResult result) {
        TargetRun run;
        run.started = true;
        run.result = result;
        return run;
    };
    // Five runs but only four counted: two Ok, one Ng and NotStarted as "Not run". The expected
    // summary has no place for None.
    const QList<TargetRun> runs{ended(TargetResult::Ok), ended(TargetResult::Ok), ended(TargetResult::Ng),
                                ended(TargetResult::NotStarted), ended(TargetResult::None)};
    // The second argument picks survey over update and the third picks stopped over finished, as
    // the four headlines show.
    EXPECT_EQ(SiteSummary(runs, false, false), QStringLiteral("Update finished: OK: 2, NG: 1, Not run: 1"));
    EXPECT_EQ(SiteSummary(runs, false, true), QStringLiteral("Update stopped: OK: 2, NG: 1, Not run: 1"));
    const QList<TargetRun> survey{ended(TargetResult::Found), ended(TargetResult::NotFound),
                                  ended(TargetResult::NotSupported), ended(TargetResult::Busy)};
    EXPECT_EQ(SiteSummary(survey, true, false),
              QStringLiteral("Survey finished: Found: 1, Not found: 1, Not supported: 1, In use: 1"));
    // With no runs, a stopped survey prints only its headline, with no counts after it.
    EXPECT_EQ(SiteSummary({}, true, true), QStringLiteral("Survey stopped"));
}

TEST_F(InEnglish, RefusalsSayWhyInEnglish)
{
    EXPECT_EQ(ImageRefusalText(ImageRefusal::NoData), QStringLiteral("This file holds no data to write to the R/W."));
    EXPECT_EQ(ImageRefusalText(ImageRefusal::NotThisFirmware),
              QStringLiteral("This is not firmware for this R/W (it has no program-mode entry code). "
                             "Once written, the R/W could not be updated again."));
    // The address is passed as one "host:port" string and appears inside the parentheses
    // unchanged.
    EXPECT_EQ(ReaderDetection::InUseText(QStringLiteral("127.0.0.2:10777")),
              QStringLiteral("The device server (127.0.0.2:10777) is in use by another PC or tool. Nothing was "
                             "sent to the R/W. Run again when that work has ended."));
    // An empty link failure adds nothing. A Refused one appends the address and the reason in
    // parentheses.
    EXPECT_EQ(ReaderDetection::NotFoundText(QStringLiteral("127.0.0.2:10777"), {}),
              QStringLiteral("No R/W module was found."));
    EXPECT_EQ(ReaderDetection::NotFoundText(QStringLiteral("127.0.0.2:10777"), {.kind = LinkFailureKind::Refused}),
              QStringLiteral("No R/W module was found. (Cannot connect to 127.0.0.2:10777: connection refused)"));
    // The path with "%2" must again come through untouched. Host and port are joined as host:port,
    // and the last argument is quoted as the option to add.
    EXPECT_EQ(OtherDeviceBackupText(QStringLiteral("/b/KX4-settings_%2.txt"), QStringLiteral("127.0.0.3"), 10777,
                                    QStringLiteral("--any-device")),
              QStringLiteral("/b/KX4-settings_%2.txt holds the settings of a R/W at another device server "
                             "(127.0.0.3:10777). To restore them to this R/W, add --any-device"));
    // The backup's error follows the colon, and a newline separates it from the advice, which
    // names the marker file to delete.
    PendingBackup pending;
    pending.present = true;
    pending.markerPath = QStringLiteral("/b/pending.txt");
    pending.backup.error = QStringLiteral("damaged");
    EXPECT_EQ(PendingBackupUnusableText(pending),
              QStringLiteral("Cannot use the backup of the R/W's settings that was not restored: damaged\n"
                             "This R/W is not updated until its settings are restored. To do without this backup, "
                             "delete /b/pending.txt."));
}

// Once English is taken away, every text is the Japanese one again, byte for byte.
TEST(WorkflowLanguage, JapaneseComesBackWhenEnglishGoes)
{
    {
        // The English texts last only for this block. The ASSERT proves English was really in
        // force before the checks made after it is destroyed.
        const test::EnglishTexts english;
        ASSERT_EQ(WindowAdviceLines(UpdateFailure::Write).last(), kRestartAndRewrite);
    }
    // Outside the block the same call gives the Japanese source, compared byte for byte.
    EXPECT_EQ(WindowAdviceLines(UpdateFailure::Write),
              (QStringList{QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"),
                           QStringLiteral("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行っ"
                                          "てください。")}));
    // The Japanese Verify label keeps its trailing padding through the translation lookup.
    EXPECT_EQ(Translated("kx4::BootSession", boot_steps::kVerify.logName), QStringLiteral("ベリファイ "));
    SiteRow row;
    row.state = SiteRowState::NeedsUpdate;
    // Only the state is set; the NeedsUpdate text needs no step or percent.
    EXPECT_EQ(SiteStateText(row), QStringLiteral("要更新"));
}

}  // namespace
}  // namespace kx4
