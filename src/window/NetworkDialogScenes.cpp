/*
 * Renders three pictures of the network settings dialogs into a folder: the dialog as first shown,
 * the dialog after its re-write mode was confirmed, and the re-write dialog alone. Each dialog is
 * built with a fixed target and two adapters, and a panel opener that does nothing.
 * SaveWithTitleBar shows the dialog, grabs its pixels, draws a caption bar above them and writes a
 * PNG. A zero-delay timer answers the re-write dialog once it becomes the active modal widget.
 */
#include "NetworkDialogScenes.h"

#include "NetworkPanelOpener.h"
#include "NetworkSettingsDialog.h"
#include "RewriteSettingsDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace kx4 {

namespace {

class IdlePanelOpener final : public NetworkPanelOpener {
public:
    void OpenNetworkPanel(QWidget*) override {}
};

// Two adapters, the second on the target's network (192.0.2.0/24 and 198.51.0.0/16).
std::vector<AdapterAddress> SceneAdapters()
{
    return {{0xC000020AU, 0xFFFFFF00U}, {0xC6336405U, 0xFFFF0000U}};
}

tagTCPIPPara SceneTarget()
{
    tagTCPIPPara target;
    target.ClientPort = 9004;
    target.IPAddress = QStringLiteral("198.51.7.1");
    return target;
}

// Offscreen windows have no frame: draw a plain title bar with the caption above
// the widget's own pixels so that the picture shows the caption too.
void SaveWithTitleBar(QWidget& widget, const QString& path)
{
    // Showing the dialog and processing events lets the widget lay out and paint before it is
    // grabbed.
    widget.show();
    QApplication::processEvents();
    const QPixmap body = widget.grab();
    // For a 16-pixel font the bar is 28 pixels high, so a 300×200 grab gives a 302×229 picture. A
    // 1-pixel grey border is left on every side.
    const int barHeight = widget.fontMetrics().height() + 12;
    QImage picture(body.width() + 2, body.height() + barHeight + 1, QImage::Format_ARGB32);
    picture.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&picture);
    painter.fillRect(1, 1, body.width(), barHeight - 1, QColor(0x1F, 0x4E, 0x8C));
    painter.setPen(Qt::white);
    painter.setFont(widget.font());
    painter.drawText(QRect(9, 1, body.width() - 8, barHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
                     widget.windowTitle());
    painter.drawPixmap(1, barHeight, body);
    // Painting is finished before the widget is hidden and the image is saved.
    painter.end();
    widget.hide();
    if (picture.save(path)) {
        qInfo("%s", qPrintable(QDir::toNativeSeparators(path)));
    } else {
        qCritical("cannot write %s", qPrintable(path));
    }
}

// Ticks "再書き込みを行う" and confirms with "設定", as the operator would.
void ConfirmRewriteWhenShown()
{
    // The zero-delay timer fires only once an event loop runs. If the re-write dialog is open as
    // the active modal widget by then, it is answered. Otherwise the timer does nothing.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != QLatin1String("TConfErrDlg")) {
            return;
        }
        modal->findChild<QAbstractButton*>(QStringLiteral("CBReWrite"))->click();
        modal->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    });
}

}  // namespace

void RenderNetworkDialogScenes(const QString& outDir)
{
    // Creates the output folder, including missing parents, before any picture is saved.
    QDir().mkpath(outDir);
    const QDir dir(outDir);
    IdlePanelOpener opener;

    {
        int rewriteMode = 0;
        NetworkSettingsDialog dialog(SceneTarget(), SceneAdapters(), rewriteMode, opener);
        SaveWithTitleBar(dialog, dir.filePath(QStringLiteral("TSetIPAddr1Dlg.png")));
    }
    {
        int rewriteMode = 0;
        NetworkSettingsDialog dialog(SceneTarget(), SceneAdapters(), rewriteMode, opener);
        // The dialog is shown before the re-write dialog opens, and the timer is queued before the
        // click that opens it.
        dialog.show();
        ConfirmRewriteWhenShown();
        dialog.MnBtErrClick();
        SaveWithTitleBar(dialog, dir.filePath(QStringLiteral("TSetIPAddr1Dlg-rewrite.png")));
    }
    {
        RewriteSettingsDialog dialog;
        SaveWithTitleBar(dialog, dir.filePath(QStringLiteral("TConfErrDlg.png")));
    }
}

}  // namespace kx4
