/*
 * Wraps the form's re-write check box. The caller sets it with SetRewrite, runs the dialog and
 * reads Rewrite after OK.
 */
#include "RewriteSettingsDialog.h"

#include "ui_RewriteSettingsDialog.h"

namespace kx4 {

RewriteSettingsDialog::RewriteSettingsDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::RewriteSettingsDialog>())
{
    ui_->setupUi(this);
    // The dialog keeps the size the form gave it.
    setFixedSize(size());

    QPalette blueText = ui_->CBReWrite->palette();
    // Both palette roles are set so the check box's label shows blue whichever role the style
    // paints it with.
    blueText.setColor(QPalette::WindowText, QColor(0, 0, 255));
    blueText.setColor(QPalette::ButtonText, QColor(0, 0, 255));
    ui_->CBReWrite->setPalette(blueText);

    // OK accepts and Cancel rejects; the check box's state is only read afterwards, by the caller.
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

RewriteSettingsDialog::~RewriteSettingsDialog() = default;

void RewriteSettingsDialog::SetRewrite(bool rewrite)
{
    ui_->CBReWrite->setChecked(rewrite);
}

bool RewriteSettingsDialog::Rewrite() const
{
    return ui_->CBReWrite->isChecked();
}

}  // namespace kx4
