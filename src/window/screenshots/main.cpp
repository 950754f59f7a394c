// kx4-screenshots [--lang ja|en] [OUTPUT_DIR [SCENE...]]: renders the window and its
// dialogs into OUTPUT_DIR/<scene>.png (default "screenshots"), all scenes or the ones
// named, in the language given (Japanese by default).
// Run it with QT_QPA_PLATFORM=offscreen; scripts/screenshots does.
#include "Language.h"
#include "QtTranslations.h"
#include "Scenes.h"
#include "WindowFonts.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <optional>

namespace {

// Offscreen windows have no frame: a plain title bar with the caption goes above
// each window's own pixels so that the picture shows the caption too.
QImage Framed(QWidget& window)
{
    const QPixmap body = window.grab();
    const int barHeight = window.fontMetrics().height() + 12;
    QImage picture(body.width() + 2, body.height() + barHeight + 1, QImage::Format_ARGB32);
    picture.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&picture);
    painter.fillRect(1, 1, body.width(), barHeight - 1, QColor(0x1F, 0x4E, 0x8C));
    painter.setPen(Qt::white);
    painter.setFont(window.font());
    painter.drawText(QRect(9, 1, body.width() - 8, barHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
                     window.windowTitle());
    painter.drawPixmap(1, barHeight, body);
    return picture;
}

// The window and every child window it shows (the progress dialog over the main
// window), at their places on the screen.
QImage Compose(QWidget& window)
{
    QList<QWidget*> windows{&window};
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isWindow() && child->isVisible()) {
            windows.append(child);
        }
    }
    QRect area;
    QList<QPair<QPoint, QImage>> pictures;
    for (QWidget* w : windows) {
        const QImage picture = Framed(*w);
        const QPoint at = w->geometry().topLeft() - QPoint(1, picture.height() - w->height() - 1);
        pictures.append({at, picture});
        area |= QRect(at, picture.size());
    }
    QImage canvas(area.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (const auto& [at, picture] : pictures) {
        painter.drawImage(at - area.topLeft(), picture);
    }
    return canvas;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kx4::InstallFontSubstitutions();

    QStringList arguments = QApplication::arguments().mid(1);
    kx4::Language language = kx4::Language::Japanese;
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--lang")) {
        const std::optional<kx4::Language> named =
            arguments.size() > 1 ? kx4::LanguageNamed(arguments.at(1)) : std::nullopt;
        if (!named) {
            std::fprintf(stderr, "kx4-screenshots: --lang must be ja or en\n");
            return 2;
        }
        language = *named;
        arguments = arguments.mid(2);
    }
    // As the program: the tool's texts in the language chosen; Qt's standard dialogs
    // and buttons in Japanese only in a Japanese run (Qt's own English otherwise).
    if (!kx4::UseLanguage(app, language)) {
        std::fprintf(stderr, "kx4-screenshots: the English texts could not be loaded\n");
        return 1;
    }
    if (language == kx4::Language::Japanese) {
        kx4::InstallQtTranslations(app);
    }

    const QString outputDir = arguments.isEmpty() ? QStringLiteral("screenshots") : arguments.takeFirst();
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "kx4-screenshots: cannot create %s\n", qPrintable(outputDir));
        return 1;
    }

    int written = 0;
    for (const kx4::screenshots::Scene& scene : kx4::screenshots::AllScenes()) {
        if (!arguments.isEmpty() && !arguments.contains(scene.name)) {
            continue;
        }
        std::unique_ptr<QWidget> window = scene.build();
        window->show();
        QApplication::processEvents();
        const QString path = QDir(outputDir).filePath(scene.name + QStringLiteral(".png"));
        if (!Compose(*window).save(path)) {
            std::fprintf(stderr, "kx4-screenshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "kx4-screenshots: no scene matched\n");
        return 1;
    }
    return 0;
}
