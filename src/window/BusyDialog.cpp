/*
 * Shows a fixed-size busy window that the operator cannot close, with only its caption and one
 * line of text visible, centred on each show.
 */
#include "BusyDialog.h"

#include "DialogPlacement.h"
#include "ui_BusyDialog.h"

namespace kx4 {

BusyDialog::BusyDialog(bool stayOnTop, QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TGuage1Dlg>())
{
    ui_->setupUi(this);
    setFixedSize(size());
    // A title bar without system menu and close box: the operator cannot dismiss it.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (stayOnTop) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);
}

BusyDialog::~BusyDialog()
{
    hide();
    close();
}

void BusyDialog::Show(const QString& caption, const QString& label)
{
    // These are hidden again on every Show, so the window only ever shows the caption and label.
    ui_->Button1->setVisible(false);
    ui_->Panel2->setVisible(false);
    ui_->ProgressBar1->setVisible(false);
    setWindowTitle(caption);
    ui_->Label1->setText(label);
    show();
    // raise and activateWindow bring an already open window to the front with its new text.
    raise();
    activateWindow();
}

void BusyDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CentreOnScreen(*this);
}

}  // namespace kx4
