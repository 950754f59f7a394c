// The version dialog `TAboutBox`.
#include "AboutBox.h"
#include "DialogTestSupport.h"
#include "EmbeddedResources.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kx4 {
namespace {

using test::Child;
using test::WhenModalShown;

// Checks the design-time properties. The icon must be a 64×64 pixmap; a null pixmap here would
// mean the icon resource was not found.
TEST(AboutBox, Design)
{
    AboutBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("TAboutBox"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(box.size(), QSize(298, 176));
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "fixed dialog border";
    EXPECT_FALSE(box.isVisible()) << "hidden until the help menu shows it";
    EXPECT_EQ(Child<QLabel>(box, "ProductName")->text(), QStringLiteral("KX4ファームウェアアップデートツール"));
    auto* ok = Child<QPushButton>(box, "OKButton");
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());

    const QPixmap icon = Child<QLabel>(box, "ProgramIcon")->pixmap();
    EXPECT_FALSE(icon.isNull()) << "the icon comes from the window's resources";
    EXPECT_EQ(icon.size(), QSize(64, 64));
}

TEST(AboutBox, VersionIsTheProgramsProductVersion)
{
    // The assertion stops the test if the program has no version. Without it, an empty version
    // would still match the bare prefix below and hide the missing value.
    const QString productVersion = ProductVersion();
    ASSERT_FALSE(productVersion.isEmpty());
    AboutBox box;
    EXPECT_EQ(Child<QLabel>(box, "Version")->text(), QStringLiteral("KX4Update   Version ") + productVersion);
}

TEST(AboutBox, VersionWithoutAProductVersionIsThePrefixAlone)
{
    // Each case gives the dialog its own version source in place of ProductVersion. The third
    // source throws ResourceError, and the expected text shows that the dialog absorbs the throw
    // and shows the prefix with nothing after it.
    const struct {
        const char* name;
        std::function<QString()> productVersion;
        const char* shown;
    } cases[] = {
        {"some version", [] { return QStringLiteral("2.3.4"); }, "KX4Update   Version 2.3.4"},
        {"empty version", [] { return QString(); }, "KX4Update   Version "},
        {"no version block", []() -> QString { throw ResourceError("missing resource ProductVersion"); },
         "KX4Update   Version "},
    };
    for (const auto& c : cases) {
        AboutBox box(nullptr, c.productVersion);
        EXPECT_EQ(Child<QLabel>(box, "Version")->text(), QString::fromLatin1(c.shown)) << c.name;
    }
}

TEST(AboutBox, VersionIsSetOnceAtCreation)
{
    int asked = 0;
    // The lambda both numbers and counts its calls. A second call would make the label read "v2"
    // and leave asked at 2.
    AboutBox box(nullptr, [&asked] { return QStringLiteral("v%1").arg(++asked); });
    for (int opening = 0; opening < 2; ++opening) {
        // The handler must be armed again before each exec(), because its timer fires only once.
        // Clicking OK ends exec() with Accepted.
        WhenModalShown([](QWidget& dialog) { Child<QPushButton>(dialog, "OKButton")->click(); });
        EXPECT_EQ(box.exec(), QDialog::Accepted);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Child<QLabel>(box, "Version")->text(), QStringLiteral("KX4Update   Version v1"));
}

}  // namespace
}  // namespace kx4
