#include "AboutBox.h"

#include "DialogPlacement.h"
#include "EmbeddedResources.h"
#include "ProgramIcon.h"
#include "ui_AboutBox.h"

#include <QEvent>
#include <QPixmap>

namespace kx4 {
namespace {

// The version dialog shows the program icon at the size of its 64 x 64 label.
constexpr int kAboutIconSize = 64;

}  // namespace

AboutBox::AboutBox(QWidget* parent, const std::function<QString()>& productVersion)
    : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>())
{
    ui_->setupUi(this);
    setFixedSize(size());
    ui_->ProgramIcon->setPixmap(QPixmap(ProgramIconFile(kAboutIconSize)));
    ui_->Version->setText(VersionText(productVersion ? productVersion : std::function<QString()>(ProductVersion)));
}

AboutBox::~AboutBox() = default;

QString AboutBox::VersionText(const std::function<QString()>& productVersion)
{
    QString text = QStringLiteral("KX4Update   Version ");
    try {
        text += productVersion();
    } catch (const ResourceError&) {
        // A program without a version keeps the prefix alone.
    }
    return text;
}

void AboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

void AboutBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}

}  // namespace kx4
