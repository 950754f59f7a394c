// The forms' Windows font families resolve to installed fonts (the test main
// installs the substitutions as the program does).
#include "DialogTestSupport.h"
#include "ProgressDialog.h"
#include "WindowFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

QString Resolved(const QString& family)
{
    return QFontInfo(QFont(family)).family();
}

TEST(WindowFonts, WindowsFamiliesResolveToTheNotoCjkFamilies)
{
    EXPECT_EQ(Resolved(QStringLiteral("ＭＳ 明朝")), QStringLiteral("Noto Serif CJK JP"));
    EXPECT_EQ(Resolved(QStringLiteral("ＭＳ ゴシック")), QStringLiteral("Noto Sans CJK JP"));
}

TEST(WindowFonts, SystemResolvesToTheDefaultUiFont)
{
    const QFont uiFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt keeps family names in the substitution table in lower case.
    EXPECT_EQ(QFont::substitute(QStringLiteral("System")).toLower(), uiFont.family().toLower());
    EXPECT_EQ(Resolved(QStringLiteral("System")), QFontInfo(uiFont).family());
}

TEST(WindowFonts, InstallingTwiceChangesNothing)
{
    const QStringList before = QFont::substitutes(QStringLiteral("ＭＳ ゴシック"));
    InstallFontSubstitutions();
    EXPECT_EQ(QFont::substitutes(QStringLiteral("ＭＳ ゴシック")), before);
    EXPECT_EQ(Resolved(QStringLiteral("ＭＳ ゴシック")), QStringLiteral("Noto Sans CJK JP"));
}

TEST(WindowFonts, TheProgressDialogsLargeTextUsesTheGothicSubstitute)
{
    ProgressDialog dialog;
    const QLabel* main = test::Child<QLabel>(dialog, "Label1");
    EXPECT_EQ(main->font().family(), QStringLiteral("ＭＳ ゴシック")) << "the form names the Windows family";
    EXPECT_EQ(QFontInfo(main->font()).family(), QStringLiteral("Noto Sans CJK JP"));
}

}  // namespace
}  // namespace kx4
