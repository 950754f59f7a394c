// The busy dialog `TGuage1Dlg` as the start-up detection shows it.
#include "BusyDialog.h"
#include "DialogTestSupport.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kx4 {
namespace {

using test::Child;

// The caption and banner that the start-up detection passes to Show. The tests check that they
// replace the design-time title and label text.
const QString kCaption = QStringLiteral("しばらくお待ちください");
const QString kBanner = QStringLiteral("------- Check KX4 R/W ----------");

TEST(BusyDialog, Design)
{
    // The constructor's flag decides whether the window stays on top. This test uses false; the
    // next one checks both values.
    BusyDialog dialog(false);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TGuage1Dlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("変換実行中"));
    EXPECT_EQ(dialog.size(), QSize(333, 125));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed dialog border";
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_EQ(dialog.windowType(), Qt::Dialog);
    EXPECT_TRUE(Child<QLabel>(dialog, "Label1")->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(Child<QProgressBar>(dialog, "ProgressBar1")->parentWidget(), Child<QFrame>(dialog, "Panel2"));
    EXPECT_EQ(Child<QPushButton>(dialog, "Button1")->text(), QStringLiteral("&Cancel"));
}

TEST(BusyDialog, TitleBarHasNoSystemMenuOrCloseBox)
{
    // Both values are checked because the stay-on-top hint is the one flag meant to differ. The
    // title-bar hints must come out the same either way.
    for (const bool stayOnTop : {false, true}) {
        BusyDialog dialog(stayOnTop);
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << stayOnTop;
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint)) << stayOnTop;
        EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint)) << stayOnTop;
        EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint)) << stayOnTop;
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), stayOnTop);
    }
}

TEST(BusyDialog, CreatedHiddenThenShownAsTheDetectionShowsIt)
{
    BusyDialog dialog(true);
    EXPECT_FALSE(dialog.isVisible());

    dialog.Show(kCaption, kBanner);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), kCaption);
    EXPECT_EQ(Child<QLabel>(dialog, "Label1")->text(), kBanner);
    EXPECT_TRUE(Child<QLabel>(dialog, "Label1")->isVisible());
    // After Show, only the banner label is visible. The cancel button and the panel holding the
    // progress bar stay hidden.
    for (const char* hidden : {"Button1", "Panel2", "ProgressBar1"}) {
        EXPECT_TRUE(Child<QWidget>(dialog, hidden)->isHidden()) << hidden;
    }
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(BusyDialog, EscapeDoesNotDismissIt)
{
    BusyDialog dialog(false);
    dialog.Show(kCaption, kBanner);
    // A plain QDialog rejects and hides on Escape. This one must stay up, so that only the code
    // that showed it can take it away.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(BusyDialog, ReleasingTheNoticeTakesTheWindowAway)
{
    // The dialog is held through the BusyNotice base, as its owner holds it. The cast gives the
    // test the concrete window to watch.
    std::unique_ptr<BusyNotice> notice = std::make_unique<BusyDialog>(true);
    auto* dialog = dynamic_cast<BusyDialog*>(notice.get());
    ASSERT_NE(dialog, nullptr);
    // A QPointer goes null once its widget is deleted. Here that shows that resetting the
    // unique_ptr deleted the window rather than only hiding it.
    QPointer<QWidget> window(dialog);
    notice->Show(kCaption, kBanner);
    ASSERT_TRUE(window->isVisible());

    notice.reset();
    EXPECT_TRUE(window.isNull());
    // A second check: no top-level window with the busy caption is left after the release.
    for (const QWidget* topLevel : QApplication::topLevelWidgets()) {
        EXPECT_NE(topLevel->windowTitle(), kCaption);
    }
}

}  // namespace
}  // namespace kx4
