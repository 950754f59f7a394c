/*
 * Sets up the form-built progress dialog with fixed size, on-top flag and label fonts and colours,
 * then drives it through Open, the text setters and Close. closable_ is the state the methods
 * share. Open clears it, and reject and closeEvent refuse to close the dialog while it is false.
 * Close sets it just before closing. Each showing re-centres the dialog on the screen.
 */
#include "ProgressDialog.h"

#include "DialogPlacement.h"
#include "ui_ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace kx4 {
namespace {

const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
constexpr int kTopTextPixels = 16;
constexpr int kRunningMainTextPoints = 18;  // the step texts; the verdict is larger

// Sets the text colour for every colour group: the dialog is disabled while the
// update runs and its labels must keep their colours, not turn grey.
void SetTextColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TConfirm1Dlg>())
{
    ui_->setupUi(this);
    // The dialog keeps the size the form gave it and cannot be resized.
    setFixedSize(size());
    setWindowFlag(Qt::WindowStaysOnTopHint);

    QFont topFont = ui_->Label2->font();
    topFont.setPixelSize(kTopTextPixels);  // forms give point sizes only
    ui_->Label2->setFont(topFont);
    SetTextColour(*ui_->Label2, kMaroon);
    SetTextColour(*ui_->Label1, kBlue);
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::Open()  // NOLINT(bugprone-virtual-near-miss)
{
    closable_ = false;
    ui_->OKBtn->setEnabled(false);
    ui_->Label1->clear();
    ui_->Label2->clear();
    // With the whole dialog disabled, the OK button and window controls take no input;
    // SetTextColour sets every colour group so the labels keep their colours.
    setEnabled(false);
    SetMainFontSize(kRunningMainTextPoints);
    show();
    raise();
    activateWindow();
    // Lets pending show and paint events run before control returns to the caller.
    QCoreApplication::processEvents();
}

void ProgressDialog::SetTopText(const QString& text)
{
    ui_->Label2->setText(text);
}

void ProgressDialog::SetMainText(const QString& text, TextColour colour)
{
    ui_->Label1->setText(text);
    switch (colour) {
        case TextColour::Blue:
            SetTextColour(*ui_->Label1, kBlue);
            break;
        case TextColour::Red:
            SetTextColour(*ui_->Label1, kRed);
            break;
        case TextColour::Default:
            break;
    }
}

void ProgressDialog::SetMainFontSize(int points)
{
    QFont font = ui_->Label1->font();
    font.setPointSize(points);
    ui_->Label1->setFont(font);
}

void ProgressDialog::Close()
{
    raise();
    activateWindow();
    QCoreApplication::processEvents();
    setEnabled(true);
    ui_->OKBtn->setEnabled(true);
    // Must be set before close(), or closeEvent would ignore this close as well.
    closable_ = true;
    close();
}

void ProgressDialog::reject()
{
    if (closable_) {
        // Escape and other rejections are swallowed while closable_ is false.
        QDialog::reject();
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!closable_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres after the base class has shown the dialog, so the dialog's final size is the one
    // used.
    CentreOnScreen(*this);
}

}  // namespace kx4
