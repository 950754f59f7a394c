// The options dialog `TOptionsDlg`: its texts, filling it from the settings and giving
// them back, the limits of its numbers, the backups folder's buttons and the
// "オプション..." command around it.
#include "AppSettings.h"
#include "DialogTestSupport.h"
#include "FolderOpener.h"
#include "Language.h"
#include "OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kx4 {
namespace {

using test::Child;
using test::ClickAsOperator;
using test::TypeInto;
using test::WhenModalShown;

// Records each OpenFolder call's path and parent instead of opening anything, so tests can check
// what the open button asked for without a file manager.
class RecordingFolderOpener final : public FolderOpener {
public:
    void OpenFolder(const QString& path, QWidget* parent) override
    {
        opened << path;
        parents << parent;
    }
    QStringList opened;
    QList<QWidget*> parents;
};

// Settings with every field the dialog shows away from its default.
AppSettings UnusualSettings()
{
    // Each field the dialog shows is set away from its default, so a field that Fill or Confirm
    // skips shows up as a mismatch.
    AppSettings settings;
    settings.run.fKeepOldFirmware = 1;
    settings.run.ResWaitTime = 77;  // not shown: must survive
    settings.backup.folder = QStringLiteral("/tmp/kx4-options-test");
    settings.site.jobs = 9;
    settings.site.searchMs = 3500;
    return settings;
}

// Compares only the fields the dialog handles, plus ResWaitTime, which the dialog must leave as it
// found it.
void ExpectSameOptions(const AppSettings& actual, const AppSettings& expected)
{
    EXPECT_EQ(actual.run.fKeepOldFirmware, expected.run.fKeepOldFirmware);
    EXPECT_EQ(actual.run.ResWaitTime, expected.run.ResWaitTime);
    EXPECT_EQ(actual.backup.folder, expected.backup.folder);
    EXPECT_EQ(actual.site.jobs, expected.site.jobs);
    EXPECT_EQ(actual.site.searchMs, expected.site.searchMs);
}

TEST(OptionsDialog, ShowsItsTextsAndHoldsTheSettingsItWasFilledWith)
{
    RecordingFolderOpener opener;
    OptionsDialog dialog(opener);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TOptionsDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("オプション"));
    EXPECT_EQ(Child<QCheckBox>(dialog, "CBKeepOldFirmware")->text(),
              QStringLiteral("書き換える前に、元のファームウェアをバックアップフォルダに保存する"));
    EXPECT_EQ(Child<QLabel>(dialog, "LbBackupFolder")->text(), QStringLiteral("バックアップフォルダ"));
    EXPECT_EQ(Child<QLabel>(dialog, "LbJobs")->text(), QStringLiteral("同時に更新するR/Wの数"));
    EXPECT_EQ(Child<QLabel>(dialog, "LbSearchMs")->text(), QStringLiteral("検索の待ち時間"));
    EXPECT_EQ(Child<QPushButton>(dialog, "BtSelectFolder")->text(), QStringLiteral("参照..."));
    EXPECT_EQ(Child<QPushButton>(dialog, "BtOpenFolder")->text(), QStringLiteral("開く"));
    EXPECT_EQ(Child<QPushButton>(dialog, "OKBtn")->text(), QStringLiteral("OK"));
    // As the default button, OK is what Return in a field triggers.
    EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isDefault());
    EXPECT_EQ(Child<QPushButton>(dialog, "CancelBtn")->text(), QStringLiteral("キャンセル"));

    const AppSettings settings = UnusualSettings();
    // Fill takes the folder to display separately from the settings; this test passes the same
    // path for both. The field shows it with the platform's separators.
    dialog.Fill(settings, settings.backup.folder);
    EXPECT_TRUE(Child<QCheckBox>(dialog, "CBKeepOldFirmware")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "EdBackupFolder")->text(), QDir::toNativeSeparators(settings.backup.folder));
    EXPECT_EQ(Child<QSpinBox>(dialog, "EdJobs")->value(), 9);
    EXPECT_EQ(Child<QSpinBox>(dialog, "EdSearchMs")->value(), 3500);

    // Confirmed untouched, the settings come back as they went in.
    AppSettings back;
    // back starts at defaults, so the shown fields are overwritten and ResWaitTime keeps its
    // default. That is why the expected value resets it.
    dialog.Confirm(back);
    ExpectSameOptions(back, [&] {
        AppSettings expected = settings;
        expected.run.ResWaitTime = AppSettings{}.run.ResWaitTime;  // Confirm leaves what it does not show
        return expected;
    }());
}

// The language box offers each language by its own name, in either language of the
// dialog; it starts at the settings' language and gives back the one chosen.
TEST(OptionsDialog, TheLanguageBoxNamesEachLanguageInItsOwnWords)
{
    // The guard restores Japanese even when an ASSERT leaves the test early, so later tests build
    // their dialogs in Japanese.
    const auto japaneseAgain = qScopeGuard([] { UseLanguage(*QCoreApplication::instance(), Language::Japanese); });
    const struct {
        Language dialogLanguage;
        const char* title;
        const char* group;
        const char* label;
    } cases[] = {
        {Language::Japanese, "オプション", "言語", "表示の言語"},
        {Language::English, "Options", "Language", "Language of the tool"},
    };
    for (const auto& shown : cases) {
        SCOPED_TRACE(LanguageCode(shown.dialogLanguage).toStdString());
        // The language is switched before the dialog is built, so the dialog is created in that
        // language.
        ASSERT_TRUE(UseLanguage(*QCoreApplication::instance(), shown.dialogLanguage));
        RecordingFolderOpener opener;
        OptionsDialog dialog(opener);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(shown.title));
        EXPECT_EQ(Child<QGroupBox>(dialog, "GBLanguage")->title(), QString::fromUtf8(shown.group));
        EXPECT_EQ(Child<QLabel>(dialog, "LbLanguage")->text(), QString::fromUtf8(shown.label));
        auto* box = Child<QComboBox>(dialog, "CB_Language");
        // The two entries keep their own names whatever language the dialog is in. Index 0 is
        // Japanese and index 1 is English.
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), QStringLiteral("日本語"));
        EXPECT_EQ(box->itemText(1), QStringLiteral("English"));

        for (const Language filled : {Language::Japanese, Language::English}) {
            AppSettings settings = UnusualSettings();
            settings.language = filled;
            dialog.Fill(settings, settings.backup.folder);
            EXPECT_EQ(box->currentIndex(), filled == Language::English ? 1 : 0);
            // The operator picks the other language with the keyboard.
            box->setFocus();
            // The key press needs focus. Down moves from index 0 to 1 and Up from 1 to 0, which
            // selects the language not filled.
            QTest::keyClick(box, filled == Language::English ? Qt::Key_Up : Qt::Key_Down);
            // back starts as a full copy, so every other field, including ResWaitTime, must come
            // back unchanged.
            AppSettings back = settings;
            dialog.Confirm(back);
            EXPECT_EQ(back.language, filled == Language::English ? Language::Japanese : Language::English);
            ExpectSameOptions(back, settings);
        }
    }
}

// The default folder (the settings name none) is shown as the path it stands for; left
// as shown it stays "the default", so a later change of the default still applies.
TEST(OptionsDialog, TheDefaultFolderShownAndLeftAloneStaysTheDefault)
{
    RecordingFolderOpener opener;
    OptionsDialog dialog(opener);
    AppSettings settings;
    // settings.backup.folder is empty, so the field shows the default path passed to Fill.
    dialog.Fill(settings, QStringLiteral("/home/operator/.local/share/kx4update/settings-backups"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "EdBackupFolder")->text(),
              QStringLiteral("/home/operator/.local/share/kx4update/settings-backups"));
    // Confirming the default path unchanged stores an empty folder, not the path.
    dialog.Confirm(settings);
    EXPECT_EQ(settings.backup.folder, QString());

    // The blanks around the path test that Confirm trims before storing.
    TypeInto(*Child<QLineEdit>(dialog, "EdBackupFolder"), QStringLiteral("  /srv/kx4/backups "));
    dialog.Confirm(settings);
    EXPECT_EQ(settings.backup.folder, QStringLiteral("/srv/kx4/backups")) << "blanks around the path dropped";
}

// The numbers take only what the site dialog can use: typed values beyond a limit
// stop at the limit.
TEST(OptionsDialog, TheNumbersStayWithinTheirLimits)
{
    const struct {
        const char* field;
        const char* typed;
        int jobs;
        int searchMs;
    } cases[] = {
        {"EdJobs", "0", 4, 2000},  // below 1: refused, the value stays
        {"EdJobs", "1", 1, 2000},
        {"EdJobs", "16", 16, 2000},
        {"EdJobs", "17", 1, 2000},  // "17" beyond 16: the spin box refuses the second digit
        {"EdJobs", "99", 9, 2000},
        {"EdSearchMs", "100", 4, OptionsDialog::kMinSearchMs},
        {"EdSearchMs", "60000", 4, OptionsDialog::kMaxSearchMs},
        {"EdSearchMs", "99999", 4, 9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        RecordingFolderOpener opener;
        OptionsDialog dialog(opener);
        AppSettings settings;
        dialog.Fill(settings, QStringLiteral("/tmp"));
        auto* box = Child<QSpinBox>(dialog, c.field);
        TypeInto(*box, QString::fromLatin1(c.typed));
        // Commits the typed text to value() before Confirm reads the box.
        box->interpretText();
        dialog.Confirm(settings);
        // The bounds come from SiteSettings, so the dialog's limits must agree with what the site
        // settings accept.
        EXPECT_GE(settings.site.jobs, SiteSettings::kMinJobs);
        EXPECT_LE(settings.site.jobs, SiteSettings::kMaxJobs);
        EXPECT_EQ(settings.site.jobs, c.jobs);
        EXPECT_EQ(settings.site.searchMs, c.searchMs);
    }
    RecordingFolderOpener opener;
    OptionsDialog dialog(opener);
    // Literal numbers fix the limits themselves, in case the constants change.
    EXPECT_EQ(Child<QSpinBox>(dialog, "EdJobs")->minimum(), 1);
    EXPECT_EQ(Child<QSpinBox>(dialog, "EdJobs")->maximum(), 16);
    EXPECT_EQ(Child<QSpinBox>(dialog, "EdSearchMs")->minimum(), 100);
    EXPECT_EQ(Child<QSpinBox>(dialog, "EdSearchMs")->maximum(), 60000);
}

// "開く" shows the folder in the file manager, creating it first: the default folder
// appears only with the first backup.
TEST(OptionsDialog, OpenShowsTheFolderInTheFolderAsTypedCreatingItFirst)
{
    QTemporaryDir base;
    // The folder is two levels below a fresh temporary directory, so neither level exists yet.
    const QString folder = base.filePath(QStringLiteral("not/yet/there"));
    RecordingFolderOpener opener;
    OptionsDialog dialog(opener);
    // Fill shows base, but the typed path replaces it, so the opener must receive the typed path.
    dialog.Fill(AppSettings{}, base.path());
    TypeInto(*Child<QLineEdit>(dialog, "EdBackupFolder"), folder);
    ClickAsOperator(*Child<QPushButton>(dialog, "BtOpenFolder"));
    EXPECT_EQ(opener.opened, QStringList{folder});
    // The dialog is passed as parent, so whatever the opener shows belongs to the dialog.
    EXPECT_EQ(opener.parents, QList<QWidget*>{&dialog});
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_FALSE(dialog.isVisible()) << "the dialog stays as it was (not closed, not accepted)";
    // result() is still 0: nothing accepted the dialog.
    EXPECT_EQ(dialog.result(), 0);
}

// A folder that cannot be made is said so; nothing is opened.
TEST(OptionsDialog, AFolderThatCannotBeMadeIsSaidSo)
{
    QTemporaryDir base;
    // A plain file named "file" makes "file/sub" impossible to create as a directory.
    QFile blocker(base.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingFolderOpener opener;
    OptionsDialog dialog(opener);
    dialog.Fill(AppSettings{}, base.path());
    TypeInto(*Child<QLineEdit>(dialog, "EdBackupFolder"), base.filePath(QStringLiteral("file/sub")));
    QString notice;
    // A zero timer runs once an event loop turns, here inside the message box's own loop. It reads
    // the notice and accepts the box so the click returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        notice = box->text();
        box->accept();
    });
    ClickAsOperator(*Child<QPushButton>(dialog, "BtOpenFolder"));
    // The notice is the message followed by the failing path on its own line.
    EXPECT_EQ(notice, QStringLiteral("フォルダを作れませんでした。\n") + base.filePath(QStringLiteral("file/sub")));
    EXPECT_TRUE(opener.opened.isEmpty());
}

// MnOptionsClick shows the dialog modally and returns true on OK. WhenModalShown drives the dialog
// once it appears.
TEST(MnOptionsClick, OkStoresWhatTheOperatorChose)
{
    RecordingFolderOpener opener;
    AppSettings settings;
    WhenModalShown([](QWidget& dialog) {
        ClickAsOperator(*Child<QCheckBox>(dialog, "CBKeepOldFirmware"));
        TypeInto(*Child<QLineEdit>(dialog, "EdBackupFolder"), QStringLiteral("/srv/kx4"));
        TypeInto(*Child<QSpinBox>(dialog, "EdJobs"), QStringLiteral("12"));
        TypeInto(*Child<QSpinBox>(dialog, "EdSearchMs"), QStringLiteral("750"));
        ClickAsOperator(*Child<QPushButton>(dialog, "OKBtn"));
    });
    // "/default" is the default folder. The typed "/srv/kx4" differs from it, so it is stored as
    // given.
    EXPECT_TRUE(MnOptionsClick(nullptr, settings, QStringLiteral("/default"), opener));
    EXPECT_EQ(settings.run.fKeepOldFirmware, 1);
    EXPECT_EQ(settings.backup.folder, QStringLiteral("/srv/kx4"));
    EXPECT_EQ(settings.site.jobs, 12);
    EXPECT_EQ(settings.site.searchMs, 750);
}

// Return in a spin box reaches the default OK button, and the digit typed just before must still
// be taken.
TEST(MnOptionsClick, ReturnInAFieldConfirmsWithTheTypedNumber)
{
    RecordingFolderOpener opener;
    AppSettings settings;
    WhenModalShown([](QWidget& dialog) {
        auto* jobs = Child<QSpinBox>(dialog, "EdJobs");
        TypeInto(*jobs, QStringLiteral("2"));
        QTest::keyClick(jobs, Qt::Key_Return);
    });
    EXPECT_TRUE(MnOptionsClick(nullptr, settings, QStringLiteral("/default"), opener));
    EXPECT_EQ(settings.site.jobs, 2);
}

// Every way of cancelling follows changes to all four fields. Each must return false and leave the
// settings as they were.
TEST(MnOptionsClick, CancelChangesNothing)
{
    const struct {
        const char* how;
        std::function<void(QWidget&)> cancel;
    } ways[] = {
        {"キャンセル button", [](QWidget& dialog) { ClickAsOperator(*Child<QPushButton>(dialog, "CancelBtn")); }},
        {"Escape key", [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close box", [](QWidget& dialog) { dialog.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        RecordingFolderOpener opener;
        // A new opener and new settings for each way, so one way's result cannot leak into the
        // next.
        AppSettings settings = UnusualSettings();
        WhenModalShown([&](QWidget& dialog) {
            ClickAsOperator(*Child<QCheckBox>(dialog, "CBKeepOldFirmware"));
            TypeInto(*Child<QLineEdit>(dialog, "EdBackupFolder"), QStringLiteral("/elsewhere"));
            TypeInto(*Child<QSpinBox>(dialog, "EdJobs"), QStringLiteral("3"));
            TypeInto(*Child<QSpinBox>(dialog, "EdSearchMs"), QStringLiteral("500"));
            way.cancel(dialog);
        });
        // The default folder passed equals the settings' folder, as when no folder has been
        // chosen.
        EXPECT_FALSE(MnOptionsClick(nullptr, settings, settings.backup.folder, opener));
        ExpectSameOptions(settings, UnusualSettings());
    }
}

}  // namespace
}  // namespace kx4
