/*
 * Opens a folder through the desktop's URL handler; when that fails, an information box names the
 * folder instead.
 */
#include "FolderOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace kx4 {

void DesktopFolderOpener::OpenFolder(const QString& path, QWidget* parent)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        // This notice is the only sign of failure, because the caller gets nothing back.
        QMessageBox::information(parent, QCoreApplication::translate("kx4::DesktopFolderOpener", "オプション"),
                                 NotOpenedNotice(path));
    }
}

QString DesktopFolderOpener::NotOpenedNotice(const QString& path)
{
    return QCoreApplication::translate("kx4::DesktopFolderOpener", "フォルダを開けませんでした。\n%1").arg(path);
}

}  // namespace kx4
