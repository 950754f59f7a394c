/*
 * Shows the options dialog and carries settings in and out of it. Fill copies the settings into
 * the controls and remembers the backup folder both as shown and as stored, Confirm writes the
 * controls back, and MnOptionsClick runs Fill, the modal loop and, only on OK, Confirm. The folder
 * buttons pick a directory, or create it and open it through the injected FolderOpener.
 */
#include "OptionsDialog.h"

#include "DialogPlacement.h"
#include "FolderOpener.h"
#include "Language.h"

#include "ui_OptionsDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace kx4 {

OptionsDialog::OptionsDialog(FolderOpener& folderOpener, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TOptionsDlg>()), folderOpener_(folderOpener)
{
    ui_->setupUi(this);
    // Fixes the dialog at the size setupUi gave it, so it cannot be resized.
    setFixedSize(size());
    ui_->EdJobs->setRange(SiteSettings::kMinJobs, SiteSettings::kMaxJobs);
    ui_->EdSearchMs->setRange(kMinSearchMs, kMaxSearchMs);
    // Each language by its own name, whatever language the window shows now.
    ui_->CB_Language->addItem(QStringLiteral("日本語"),  // kx4-not-a-text: the language's own name
                              LanguageCode(Language::Japanese));
    ui_->CB_Language->addItem(QStringLiteral("English"), LanguageCode(Language::English));
    connect(ui_->BtSelectFolder, &QPushButton::clicked, this, &OptionsDialog::SelectFolder);
    connect(ui_->BtOpenFolder, &QPushButton::clicked, this, &OptionsDialog::OpenFolder);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::Fill(const AppSettings& settings, const QString& backupFolder)
{
    ui_->CBKeepOldFirmware->setChecked(settings.run.fKeepOldFirmware != 0);
    shownFolder_ = QDir::toNativeSeparators(backupFolder);
    settingsFolder_ = settings.backup.folder;
    ui_->EdBackupFolder->setText(shownFolder_);
    ui_->EdJobs->setValue(settings.site.jobs);
    ui_->EdSearchMs->setValue(settings.site.searchMs);
    // findData gives -1 for a code the box does not hold, which leaves the combo box with no
    // current item.
    ui_->CB_Language->setCurrentIndex(ui_->CB_Language->findData(LanguageCode(settings.language)));
}

void OptionsDialog::Confirm(AppSettings& settings) const
{
    settings.run.fKeepOldFirmware = ui_->CBKeepOldFirmware->isChecked() ? 1 : 0;
    const QString folder = ui_->EdBackupFolder->text().trimmed();
    // An unchanged folder keeps the stored value, so an empty setting stays empty rather than
    // becoming the shown default path; an edited one is stored with forward slashes.
    settings.backup.folder = folder == shownFolder_ ? settingsFolder_ : QDir::fromNativeSeparators(folder);
    settings.site.jobs = ui_->EdJobs->value();
    settings.site.searchMs = ui_->EdSearchMs->value();
    // A code that names no language keeps the language the settings already had.
    settings.language = LanguageNamed(ui_->CB_Language->currentData().toString()).value_or(settings.language);
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base showEvent, so the dialog is placed again each time it is shown.
    CentreOnScreen(*this);
}

void OptionsDialog::SelectFolder()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("バックアップフォルダ"), ui_->EdBackupFolder->text());
    if (!chosen.isEmpty()) {
        ui_->EdBackupFolder->setText(QDir::toNativeSeparators(chosen));
    }
}

void OptionsDialog::OpenFolder()
{
    const QString folder = ui_->EdBackupFolder->text().trimmed();
    // The default folder appears with the first backup; show it before that too.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        QMessageBox::information(this, windowTitle(), tr("フォルダを作れませんでした。\n%1").arg(folder));
        return;
    }
    folderOpener_.OpenFolder(QDir(folder).absolutePath(), this);
}

bool MnOptionsClick(QWidget* parent, AppSettings& settings, const QString& backupFolder, FolderOpener& folderOpener)
{
    OptionsDialog dialog(folderOpener, parent);
    dialog.Fill(settings, backupFolder);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    dialog.Confirm(settings);
    return true;
}

}  // namespace kx4
