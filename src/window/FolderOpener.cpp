#include "FolderOpener.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace kx4 {

void DesktopFolderOpener::OpenFolder(const QString& path, QWidget* parent)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        QMessageBox::information(parent, QStringLiteral("オプション"), NotOpenedNotice(path));
    }
}

QString DesktopFolderOpener::NotOpenedNotice(const QString& path)
{
    return QStringLiteral("フォルダを開けませんでした。\n%1").arg(path);
}

}  // namespace kx4
