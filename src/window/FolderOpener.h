#pragma once

#include <QString>

class QWidget;

namespace kx4 {

// Shows a folder in the desktop's file manager (the options dialog's "開く").
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // parent: the window a notice belongs to when the folder cannot be shown.
    virtual void OpenFolder(const QString& path, QWidget* parent) = 0;
};

// QDesktopServices on the folder's file URL; when the desktop has no file manager
// for it, an information box names the folder instead.
class DesktopFolderOpener final : public FolderOpener {
public:
    void OpenFolder(const QString& path, QWidget* parent) override;

    // The notice when the folder could not be shown.
    static QString NotOpenedNotice(const QString& path);
};

}  // namespace kx4
