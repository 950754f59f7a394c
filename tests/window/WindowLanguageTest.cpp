// The window's language as the operator changes it: オプション... → 言語 switches the
// whole window to English at once and back, and `kx4update --lang en` starts in
// English; against the simulated device over loopback, offscreen.
#include "AboutBox.h"
#include "Language.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "QtTranslations.h"
#include "Timing.h"
#include "ToolSession.h"
#include "WindowTestRig.h"

#include <kx4sim/SimulatedDevice.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kx4 {
namespace {

const QString kJapaneseCaption = QStringLiteral("KX4 ファームウェアアップデート for KX4X-N468");
const QString kEnglishCaption = QStringLiteral("KX4 Firmware Update for KX4X-N468");

// The window's texts an operator reads first, by the objects that show them.
struct WindowTexts {
    QString caption;
    QString fileMenu;
    QString options;
    QString optionsStatusTip;
    QString writeButton;
    QString hiddenMemoryRead;
    QString popupWrite;
    QString verdict;

    bool operator==(const WindowTexts&) const = default;
};

void PrintTo(const WindowTexts& texts, std::ostream* out)
{
    *out << "{" << texts.caption.toStdString() << " | " << texts.fileMenu.toStdString() << " | "
         << texts.options.toStdString() << " | " << texts.optionsStatusTip.toStdString() << " | "
         << texts.writeButton.toStdString() << " | " << texts.hiddenMemoryRead.toStdString() << " | "
         << texts.popupWrite.toStdString() << " | " << texts.verdict.toStdString() << "}";
}

class WindowLanguage : public ::testing::Test {
protected:
    // The window as `kx4update` starts it in `language`, finding the R/W at its first show.
    void Start(Language language)
    {
        // The simulated device is created and started before the window so that its UDP and TCP
        // ports can be written into the window's options.
        device = std::make_unique<kx4sim::SimulatedDevice>(test::SimulatedDeviceAt(38400));
        ASSERT_TRUE(device->start());
        // The application language is switched before the window is constructed, so the window
        // builds its texts in that language from the start.
        ASSERT_TRUE(UseWindowLanguage(*qApp, language));
        MainWindowOptions options;
        options.settings.network.udpPort = device->udpPort();
        options.settings.run.ResWaitTime = 20;
        options.settings.language = language;
        const int port = device->tcpPort();
        options.askTarget = [port](const tagTCPIPPara&, bool rewrite) {
            return std::optional<ConfirmedTarget>(
                {.target = ClientTargetAt(QStringLiteral("127.0.0.2"), port), .rewrite = rewrite});
        };
        // Both pointers refer to fixture members, which are declared before the window and so stay
        // alive for its whole lifetime.
        options.detection = &noNotices;
        options.sound = &sound;
        window = std::make_unique<MainWindow>(options);
        // The about box is parented to the window, so Qt deletes it along with the window. The
        // tests later find it again with findChild<AboutBox*>.
        window->SetAboutBox(new AboutBox(window.get(), [] { return QStringLiteral("1.0.0"); }));
        window->show();
        ASSERT_TRUE(test::WaitFor([&] { return window->windowTitle().endsWith(QStringLiteral(" for KX4X-N468")); }));
        // Checking ReaderFound only means something once the session is idle. On failure, the
        // window's log is printed to show why no R/W was found.
        ASSERT_TRUE(test::WaitFor([&] { return !window->Session().Busy(); }));
        ASSERT_EQ(window->Session().Reader().ReaderFound, 1) << window->LogLines().join('\n').toStdString();
    }

    void TearDown() override
    {
        // The window is destroyed before the languages are reset, so it never retranslates during
        // teardown.
        window.reset();
        // The next test starts in Japanese, without Qt's Japanese installed by this one.
        UseWindowLanguage(*qApp, Language::English);
        UseLanguage(*qApp, Language::Japanese);
    }

    template <typename T>
    T* Find(const char* name) const
    {
        // findChild searches all descendants by objectName. EXPECT is used rather than ASSERT
        // because ASSERT_* can only return from void functions; the failure message carries the
        // missing name.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    WindowTexts Texts() const
    {
        // The initializers are positional and must follow the field order of WindowTexts,
        // otherwise texts end up compared against the wrong fields.
        return {window->windowTitle(),
                Find<QMenu>("File1")->title(),
                Find<QAction>("MnOptions")->text(),
                Find<QAction>("MnOptions")->statusTip(),
                Find<QToolButton>("TB_Write")->text(),
                Find<QAction>("MnMemRead")->text(),
                Find<QAction>("MnProgram")->text(),
                window->VerdictLine()};
    }

    // オプション... from the file menu; the operator picks the language with the
    // keyboard (`key` moves in the box) and confirms with OK.
    void ChooseLanguage(Qt::Key key)
    {
        // The handler must be registered before the trigger because the dialog runs modally and
        // trigger() only returns after it closes. chosen stays false if no dialog named
        // TOptionsDlg appeared.
        bool chosen = false;
        test::WhenModalShown(QStringLiteral("TOptionsDlg"), [&](QWidget* dialog) {
            auto* box = dialog->findChild<QComboBox*>(QStringLiteral("CB_Language"));
            box->setFocus();
            // One key press moves the box by one entry. Key_Down goes from Japanese to English and
            // Key_Up goes back.
            QTest::keyClick(box, key);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
            chosen = true;
        });
        Find<QAction>("MnOptions")->trigger();
        ASSERT_TRUE(chosen);
        // Qt delivers LanguageChange from the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The texts of the error box a dropped file that cannot be read brings up.
    QStringList ErrorBoxOfAMissingFile()
    {
        // The handler records the box's title and then each button's text in order, and accepts
        // the box so the drop can finish.
        QStringList shown;
        test::WhenModalShown(QStringLiteral("ErrorBox"), [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            shown << box->windowTitle();
            for (QAbstractButton* button : box->buttons()) {
                shown << button->text();
            }
            box->accept();
        });
        // The dropped path does not exist, so reading it is bound to fail and bring up the error
        // box.
        EXPECT_TRUE(test::DropOn(*window, {QStringLiteral("/nonexistent/kx4-language-test.mot")}));
        EXPECT_TRUE(test::WaitFor([&] { return !shown.isEmpty(); }));
        return shown;
    }

    // timing is declared first, so it is constructed before and destroyed after the device and
    // window. The fast timing therefore covers their whole lifetime.
    ScopedTiming timing{FastTiming()};
    test::RecordingSound sound;
    DetectionView noNotices;
    std::unique_ptr<kx4sim::SimulatedDevice> device;  // outlives the window
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowLanguage, TheOptionsSwitchTheWindowToEnglishAndBackAtOnce)
{
    Start(Language::Japanese);
    // This is the same address and port that askTarget confirms, so the verdict line is expected
    // to name it.
    const QString target = QStringLiteral("127.0.0.2:%1").arg(device->tcpPort());
    const WindowTexts japanese{kJapaneseCaption,
                               QStringLiteral("ファイル(&F)"),
                               QStringLiteral("オプション..."),
                               QStringLiteral("元のファームウェアの保存、バックアップフォルダ、複数のR/Wの更新"),
                               QStringLiteral("ファームアップデート"),
                               QStringLiteral("メモリリード"),
                               QStringLiteral("書込"),
                               QStringLiteral("接続先: ") + target};
    const WindowTexts english{kEnglishCaption,
                              QStringLiteral("&File"),
                              QStringLiteral("Options..."),
                              QStringLiteral("Keeping the old firmware, backups folder, updating several R/Ws"),
                              QStringLiteral("Firmware update"),
                              QStringLiteral("Memory read"),
                              QStringLiteral("Write"),
                              QStringLiteral("Target: ") + target};
    // Comparing the whole struct reports every mismatching text at once, and PrintTo shows both
    // sides.
    EXPECT_EQ(Texts(), japanese);
    // The log is captured before switching. It must be non-empty, otherwise the later check that
    // the log is unchanged would prove nothing.
    const QStringList logBefore = window->LogLines();
    ASSERT_FALSE(logBefore.isEmpty());

    ChooseLanguage(Qt::Key_Down);
    EXPECT_EQ(CurrentLanguage(), Language::English);
    // The session's settings must change along with the window, not only the visible texts.
    EXPECT_EQ(window->Session().Settings().language, Language::English) << "the printed commands follow";
    EXPECT_EQ(Texts(), english);
    // Retranslating must not make the maintenance menus visible.
    EXPECT_FALSE(Find<QMenu>("MnCmd")->menuAction()->isVisible()) << "the maintenance menus stay hidden";
    EXPECT_FALSE(Find<QMenu>("MnConfig")->menuAction()->isVisible());
    EXPECT_EQ(Find<QAction>("MnSetConfig")->text(), QStringLiteral("Configuration..."));
    // The about box was made in Japanese at startup; it must retranslate as well.
    EXPECT_EQ(window->findChild<AboutBox*>()->windowTitle(), QStringLiteral("Version"));
    EXPECT_EQ(window->LogLines(), logBefore) << "the log pane keeps what it said";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"))
        << "Qt's own texts in English";
    // A box opened after the switch must use Qt's English texts: its title and its single button.
    EXPECT_EQ(ErrorBoxOfAMissingFile(), (QStringList{QStringLiteral("Error"), QStringLiteral("&Yes")}));

    // Switching back must restore exactly the Japanese texts captured before the first switch.
    ChooseLanguage(Qt::Key_Up);
    EXPECT_EQ(CurrentLanguage(), Language::Japanese);
    EXPECT_EQ(window->Session().Settings().language, Language::Japanese);
    EXPECT_EQ(Texts(), japanese);
    // This literal must keep the half-width katakana exactly as the Japanese UI shows it.
    EXPECT_EQ(window->findChild<AboutBox*>()->windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"))
        << "Qt's Japanese back (qtbase_ja, qt6-translations-l10n)";
    EXPECT_EQ(ErrorBoxOfAMissingFile(), (QStringList{QStringLiteral("エラー"), QStringLiteral("はい(&Y)")}));
}

// `kx4update --lang en`: the window is made in English; the options dialog shows the
// language in use and a cancel keeps it.
TEST_F(WindowLanguage, AnEnglishStartShowsEveryMenuInEnglish)
{
    Start(Language::English);
    EXPECT_EQ(Texts().caption, kEnglishCaption);
    EXPECT_EQ(Texts().verdict, QStringLiteral("Target: 127.0.0.2:%1").arg(device->tcpPort()));
    // Each entry pairs an object name with the English text expected for it. The name is streamed
    // into the failure message so a mismatch points at the object.
    const struct {
        const char* name;
        const char* text;
    } items[] = {
        {"MnChangeTarget", "Change target..."},
        {"MnSite", "Update several R/Ws..."},
        {"MnRestoreSettings", "Restore settings..."},
        {"FileExitItem", "E&xit"},
        {"N2", "Update"},
        {"HelpAboutItem", "&About..."},
        {"MnClear", "Clear"},
        {"MnBlockErase", "Block erasure"},
        {"Rom1", "Get ROM version"},
    };
    for (const auto& item : items) {
        EXPECT_EQ(Find<QAction>(item.name)->text(), QString::fromUtf8(item.text)) << item.name;
    }
    EXPECT_EQ(Find<QMenu>("MnFarm")->title(), QStringLiteral("Firmwar&e"));
    EXPECT_EQ(Find<QMenu>("N4")->title(), QStringLiteral("Inquiry commands"));

    // Both values are read inside the handler, before the cancel click closes the dialog.
    QString shownLanguage;
    QString title;
    test::WhenModalShown(QStringLiteral("TOptionsDlg"), [&](QWidget* dialog) {
        title = dialog->windowTitle();
        shownLanguage = dialog->findChild<QComboBox*>(QStringLiteral("CB_Language"))->currentText();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    });
    Find<QAction>("MnOptions")->trigger();
    EXPECT_EQ(title, QStringLiteral("Options"));
    // The combo box must open on the language in use, not on a default entry.
    EXPECT_EQ(shownLanguage, QStringLiteral("English"));
    // Cancel must leave both the language and the already-built menus in English.
    EXPECT_EQ(CurrentLanguage(), Language::English);
    EXPECT_EQ(Texts().fileMenu, QStringLiteral("&File"));
}

}  // namespace
}  // namespace kx4
