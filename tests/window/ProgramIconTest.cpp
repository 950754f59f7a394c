// The program icon: the window embeds the very files the package installs for the
// desktop entry, in every size the build renders, and the version dialog shows it.
#include "AboutBox.h"
#include "DialogTestSupport.h"
#include "ProgramIcon.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace kx4 {
namespace {

using test::Child;

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

// The sizes the build renders into the icon theme folder (KX4_ICON_SIZES, comma-separated).
std::vector<int> RenderedSizes()
{
    std::vector<int> sizes;
    for (const QString& size : QStringLiteral(KX4_ICON_SIZES).split(QLatin1Char(','))) {
        sizes.push_back(size.toInt());
    }
    return sizes;
}

TEST(ProgramIcon, EmbedsEveryRenderedSizeOfTheInstalledIcon)
{
    const std::vector<int> embedded(kProgramIconSizes.begin(), kProgramIconSizes.end());
    ASSERT_EQ(embedded, RenderedSizes()) << "the window embeds the sizes the package installs";
    for (const int size : kProgramIconSizes) {
        SCOPED_TRACE(size);
        const QByteArray resource = FileBytes(ProgramIconFile(size));
        const QByteArray installed =
            FileBytes(QStringLiteral(KX4_ICON_DIR "/hicolor/%1x%1/apps/kx4update.png").arg(size));
        ASSERT_FALSE(resource.isEmpty());
        EXPECT_EQ(resource, installed) << "the same file as the icon theme's";
        const QImage image = QImage::fromData(resource, "PNG");
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel()) << "rounded corners over any background";
    }
}

TEST(ProgramIcon, OffersEverySizeToTheWindowSystem)
{
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (const int size : kProgramIconSizes) {
        expected.append(QSize(size, size));
    }
    EXPECT_EQ(icon.availableSizes(), expected);
    // A title bar asks for a small size and gets that rendering, not a scaled large one.
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              QImage(ProgramIconFile(16)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ProgramIcon, IsTheVersionDialogsIcon)
{
    AboutBox box;
    const QImage shown = Child<QLabel>(box, "ProgramIcon")->pixmap().toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              QImage(ProgramIconFile(64)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace kx4
