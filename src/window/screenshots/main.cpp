// kx4-screenshots [OUTPUT_DIR [SCENE...]]: renders the window's dialogs into
// OUTPUT_DIR/<scene>.png (default "screenshots"), all scenes or the ones named.
// Run it with QT_QPA_PLATFORM=offscreen; scripts/screenshots does.
#include "NetworkDialogScenes.h"
#include "Scenes.h"
#include "WindowFonts.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kx4::InstallFontSubstitutions();

    QStringList arguments = QApplication::arguments().mid(1);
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
        if (!window->grab().save(path)) {
            std::fprintf(stderr, "kx4-screenshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
    }
    // The network dialogs draw their own title bars to show the captions.
    if (arguments.isEmpty() || arguments.contains(QStringLiteral("network"))) {
        kx4::RenderNetworkDialogScenes(outputDir);
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "kx4-screenshots: no scene matched\n");
        return 1;
    }
    return 0;
}
