/*
 * Drives the dialog that asks whether to write again after a write error. It checks the dialog's
 * fixed caption and size, its blue check box and its read-only instructions. It checks that
 * SetRewrite and Rewrite mirror the check box. It also checks that each way of closing gives its
 * QDialog result. The closing cases arm WhenModalShown before exec, because exec blocks until the
 * dialog closes; the callback then acts on the dialog inside its modal loop.
 */
#include "RewriteSettingsDialog.h"

#include "DialogTestHelpers.h"
#include "ModalDriver.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::Child;
using test::ClickButton;
using test::WhenModalShown;

TEST(RewriteSettingsDialogTest, CaptionSizeAndTexts)
{
    RewriteSettingsDialog dialog;

    EXPECT_EQ(dialog.objectName(), QStringLiteral("TConfErrDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("書き込みエラー時の設定"));
    // Size, minimum and maximum are all equal, so the dialog cannot be resized.
    EXPECT_EQ(dialog.size(), QSize(366, 245));
    EXPECT_EQ(dialog.minimumSize(), QSize(366, 245));
    EXPECT_EQ(dialog.maximumSize(), QSize(366, 245));

    const auto* box = Child<QCheckBox>(dialog, "CBReWrite");
    EXPECT_EQ(box->text(), QStringLiteral("再書き込みを行う"));
    EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    const auto* memo = Child<QPlainTextEdit>(dialog, "Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    const QStringList lines{
        QStringLiteral("書き込みに失敗した場合"),
        QStringLiteral("　・上のチェックボックスにチェックをいれる"),
        QStringLiteral("　・R/Wの電源を入れ直す"),
        QStringLiteral("　・再度書き込みを行う"),
        QString(),
        QStringLiteral("ベリファイに失敗した場合"),
        QStringLiteral("　・上のチェックボックスにチェックをいれない"),
        QStringLiteral("　・R/Wの電源を入れ直す"),
        QStringLiteral("　・再度書き込みを行う"),
    };
    // Splitting on newlines gives nine lines: two blocks of a heading and three steps, with one
    // empty line between them.
    EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')), lines);
    // Each of the six step lines opens with one ideographic space U+3000, so 3 + 3 = 6; an indent
    // made of ASCII spaces fails here.
    EXPECT_EQ(memo->toPlainText().count(QChar(0x3000)), 6);

    const auto* confirm = test::ButtonWithText(&dialog, QStringLiteral("設定"));
    ASSERT_NE(confirm, nullptr);
    // Being the default button is what lets Return accept the dialog in the "Enter" closing case
    // below.
    EXPECT_TRUE(confirm->isDefault());
    EXPECT_NE(test::ButtonWithText(&dialog, QStringLiteral("キャンセル")), nullptr);
}

TEST(RewriteSettingsDialogTest, PresetStateIsShownAndReadBack)
{
    for (const bool rewrite : {false, true}) {
        RewriteSettingsDialog dialog;
        dialog.SetRewrite(rewrite);
        EXPECT_EQ(Child<QCheckBox>(dialog, "CBReWrite")->isChecked(), rewrite);
        EXPECT_EQ(dialog.Rewrite(), rewrite);
    }
}

TEST(RewriteSettingsDialogTest, ButtonsAndEnterCloseWithTheirResult)
{
    const struct {
        const char* how;
        int result;
    } cases[] = {{"設定", QDialog::Accepted}, {"キャンセル", QDialog::Rejected}, {"Enter", QDialog::Accepted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        RewriteSettingsDialog dialog;
        const QString how = QString::fromUtf8(c.how);
        WhenModalShown(QStringLiteral("TConfErrDlg"), [how](QWidget* shown) {
            auto* box = Child<QCheckBox>(*shown, "CBReWrite");
            // Clicks at x = 8, half way down, near the box's left end; this ticks the box before
            // the dialog is closed.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            if (how == QLatin1String("Enter")) {
                QTest::keyClick(shown, Qt::Key_Return);
            } else {
                ClickButton(shown, how);
            }
        });
        EXPECT_EQ(dialog.exec(), c.result);
        // All three cases read true: the click ticked the box, and neither accept nor reject puts
        // it back.
        EXPECT_TRUE(dialog.Rewrite());  // the caller reads the box only after "設定"
    }
}

}  // namespace
}  // namespace kx4
