#pragma once

#include "AppSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TOptionsDlg;
}

namespace kx4 {

class FolderOpener;

// The options dialog `TOptionsDlg` ("ファイル → オプション..."): keep the old firmware,
// the backups folder (with a button that shows it in the file manager), how many
// R/Ws the site dialog updates at once, how long a search collects answers and the
// language the tool speaks (`CB_Language`: 日本語 / English, each by its own name). It
// takes the settings in (Fill) and gives them back (Confirm); the settings live for
// the run like every other setting: nothing is saved.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(FolderOpener& folderOpener, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // `backupFolder` is the folder the backups go to now (the default one when the
    // settings name none); the dialog shows it.
    void Fill(const AppSettings& settings, const QString& backupFolder);
    // Writes what the dialog holds into `settings`; every other field stays. A folder
    // left as shown keeps the settings' own value (an empty one stays the default).
    void Confirm(AppSettings& settings) const;

    // The search time's limits in the dialog, milliseconds.
    static constexpr int kMinSearchMs = 100;
    static constexpr int kMaxSearchMs = 60000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectFolder();
    void OpenFolder();

    std::unique_ptr<Ui::TOptionsDlg> ui_;
    FolderOpener& folderOpener_;
    QString shownFolder_;     // as Fill showed it
    QString settingsFolder_;  // as the settings held it
};

// The "オプション..." command: shows the dialog filled from `settings` and, when the
// operator confirms with "OK", writes it back into `settings` and returns true.
// "キャンセル" (or Esc, or the close box) leaves `settings` untouched.
bool MnOptionsClick(QWidget* parent, AppSettings& settings, const QString& backupFolder, FolderOpener& folderOpener);

}  // namespace kx4
