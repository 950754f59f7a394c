// The update's progress dialog `TConfirm1Dlg`: its design, and the sequence the
// update drives it through from opening to the verdict and the close.
#include "DialogTestSupport.h"
#include "ProgressDialog.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::Child;
using test::PaintedColour;

// The colours checked: maroon for the top label, blue for the main label by default, red for a
// failed verdict.
const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// Checks the dialog as built, before Open. It has a fixed 313×190 size and stays on top. It is not
// modal, so the caller keeps running while it shows. The main label starts as "OK" at 72 points.
TEST(ProgressDialog, Design)
{
    ProgressDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TConfirm1Dlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("マイコンへの書き込み"));
    EXPECT_EQ(dialog.size(), QSize(313, 190));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed dialog border";
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.isModal());

    auto* top = Child<QLabel>(dialog, "Label2");
    EXPECT_EQ(top->font().pixelSize(), 16);
    EXPECT_EQ(PaintedColour(*top), kMaroon);

    auto* main = Child<QLabel>(dialog, "Label1");
    EXPECT_EQ(main->text(), QStringLiteral("OK"));
    EXPECT_EQ(main->size(), QSize(297, 97));
    EXPECT_EQ(main->font().family(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(main->font().pointSize(), 72);
    EXPECT_EQ(main->alignment(), Qt::AlignCenter);
    EXPECT_EQ(PaintedColour(*main), kBlue);

    auto* ok = Child<QPushButton>(dialog, "OKBtn");
    EXPECT_EQ(ok->text(), QStringLiteral("確認"));
    EXPECT_TRUE(ok->isDefault());
}

// Open resets the dialog for a run: window and button disabled, both labels empty, and the main
// font at 18 points in the same family.
TEST(ProgressDialog, OpenShowsItDisabledWithEmptyLabelsAndSmallMainText)
{
    ProgressDialog dialog;
    dialog.Open();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
    EXPECT_EQ(Child<QLabel>(dialog, "Label1")->text(), QString());
    EXPECT_EQ(Child<QLabel>(dialog, "Label2")->text(), QString());
    EXPECT_EQ(Child<QLabel>(dialog, "Label1")->font().pointSize(), 18);
    EXPECT_EQ(Child<QLabel>(dialog, "Label1")->font().family(), QStringLiteral("ＭＳ ゴシック"));
}

// One verdict: the texts, the colour passed to SetMainText, and the colour expected to be painted.
struct VerdictCase {
    const char* name;
    const char* topText;
    const char* mainText;
    TextColour colour;
    QColor expected;
};

void PrintTo(const VerdictCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProgressDialogRun : public ::testing::TestWithParam<VerdictCase> {};

// Follows a run: Open, step texts without a colour, then the 72-point font and the verdict with
// its colour, then Close. Close hides the dialog at once and enables the window and the button
// again.
TEST_P(ProgressDialogRun, StepsThenVerdictThenClosesWithoutWaiting)
{
    const VerdictCase& c = GetParam();
    ProgressDialog dialog;
    auto* top = Child<QLabel>(dialog, "Label2");
    auto* main = Child<QLabel>(dialog, "Label1");

    dialog.Open();
    dialog.SetTopText(QStringLiteral("書き込み中は、電源を切らないでください"));
    dialog.SetMainText(QStringLiteral("書き込み開始..."));
    EXPECT_EQ(top->text(), QStringLiteral("書き込み中は、電源を切らないでください"));
    EXPECT_EQ(main->text(), QStringLiteral("書き込み開始..."));
    EXPECT_EQ(PaintedColour(*main), kBlue) << "step texts keep the label's colour";
    // The window is disabled during the run; its labels keep their colours.
    EXPECT_EQ(PaintedColour(*main, QPalette::Disabled), kBlue);
    EXPECT_EQ(PaintedColour(*top, QPalette::Disabled), kMaroon);

    dialog.SetMainText(QStringLiteral("ライト中..."));
    EXPECT_EQ(main->text(), QStringLiteral("ライト中..."));

    dialog.SetMainFontSize(72);
    dialog.SetTopText(QString::fromUtf8(c.topText));
    dialog.SetMainText(QString::fromUtf8(c.mainText), c.colour);
    EXPECT_EQ(main->font().pointSize(), 72);
    EXPECT_EQ(top->text(), QString::fromUtf8(c.topText));
    EXPECT_EQ(main->text(), QString::fromUtf8(c.mainText));
    EXPECT_EQ(PaintedColour(*main), c.expected);
    EXPECT_EQ(PaintedColour(*main, QPalette::Disabled), c.expected);
    EXPECT_FALSE(dialog.isEnabled()) << "still disabled until it closes";

    dialog.Close();
    EXPECT_FALSE(dialog.isVisible()) << "closed at once, no operator confirmation";
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
}

// The generator names each instance after its case, so results read as OK and NG.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ProgressDialogRun,
    ::testing::Values(VerdictCase{"OK", "アップデートが正常に終了しました", "OK", TextColour::Blue, kBlue},
                      VerdictCase{"NG", "アップデートに失敗しました", "NG", TextColour::Red, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressDialog, CloseRequestsDuringTheRunLeaveItStanding)
{
    ProgressDialog dialog;
    dialog.Open();
    dialog.SetTopText(QStringLiteral("書き込み中は、電源を切らないでください"));
    // ASSERT because the next line dereferences the handle, which exists only once the window has
    // been created.
    ASSERT_NE(dialog.windowHandle(), nullptr);

    // The title bar's close box (through the platform, as the window manager asks),
    // a close() and Escape's reject().
    EXPECT_FALSE(dialog.windowHandle()->close());
    EXPECT_FALSE(dialog.close());
    dialog.reject();
    // Handles any events the refusals queued before checking that the dialog still stands.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Child<QLabel>(dialog, "Label2")->text(), QStringLiteral("書き込み中は、電源を切らないでください"));

    dialog.Close();
    EXPECT_FALSE(dialog.isVisible()) << "the verdict closes it";

    dialog.Open();
    // The refusal applies again after each Open, not just during the first run.
    EXPECT_FALSE(dialog.close()) << "a new run stands again";
    EXPECT_TRUE(dialog.isVisible());
    dialog.Close();
}

// SetMainText without a colour keeps the last colour set, even red; it does not reset to blue.
// Open is not needed for this.
TEST(ProgressDialog, DefaultColourKeepsTheLastColourSet)
{
    ProgressDialog dialog;
    auto* main = Child<QLabel>(dialog, "Label1");
    dialog.SetMainText(QStringLiteral("NG"), TextColour::Red);
    dialog.SetMainText(QStringLiteral("..."));
    EXPECT_EQ(PaintedColour(*main), kRed);
    dialog.SetMainText(QStringLiteral("OK"), TextColour::Blue);
    EXPECT_EQ(PaintedColour(*main), kBlue);
}

TEST(ProgressDialog, OpensAgainAfterAClose)
{
    ProgressDialog dialog;
    dialog.Open();
    dialog.SetMainFontSize(72);
    dialog.SetMainText(QStringLiteral("OK"), TextColour::Blue);
    dialog.Close();

    // Open undoes the last verdict: the text is cleared and the font drops from 72 back to 18.
    dialog.Open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
    EXPECT_EQ(Child<QLabel>(dialog, "Label1")->text(), QString());
    EXPECT_EQ(Child<QLabel>(dialog, "Label1")->font().pointSize(), 18);
    dialog.Close();
}

}  // namespace
}  // namespace kx4
