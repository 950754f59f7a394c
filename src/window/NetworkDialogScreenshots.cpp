// kx4-netdlg-screenshots [OUTDIR]: renders the network settings dialogs offscreen
// into OUTDIR (default: build/screenshots beside bin/).
#include "NetworkDialogScenes.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication app(argc, argv);
    const QString outDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../screenshots"));
    kx4::RenderNetworkDialogScenes(QDir::cleanPath(outDir));
    return 0;
}
