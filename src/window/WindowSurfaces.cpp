/*
 * Adapts the main window's text field, message boxes and status bar to the log and prompt
 * interfaces. The prompts hold guarded pointers and show no box once closing is set.
 */
#include "WindowSurfaces.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

namespace kx4 {

void MemoLogPane::Clear()
{
    memo_.clear();
    lines_ = 0;
}

void MemoLogPane::AppendLine(const QString& text)
{
    memo_.appendPlainText(text);
    ++lines_;
}

QStringList MemoLogPane::Lines() const
{
    // The counter decides emptiness because splitting empty text yields one empty line rather than
    // none.
    if (lines_ == 0) {
        return {};
    }
    return memo_.toPlainText().split(QLatin1Char('\n'));
}

void WindowPrompts::ShowError(const QString& text)
{
    if (closing_) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("kx4::WindowPrompts", "エラー"), text,
                    QMessageBox::NoButton, owner_);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.addButton(QCoreApplication::translate("kx4::WindowPrompts", "はい(&Y)"), QMessageBox::YesRole);
    box.exec();
}

void WindowPrompts::ShowNotice(const QString& text)
{
    if (closing_) {
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, owner_);
    box.setObjectName(QStringLiteral("NoticeBox"));
    box.exec();
}

void WindowPrompts::SetStatusText(const QString& text)
{
    // If the status bar has been destroyed the guarded pointer is null and the text is dropped.
    if (statusBar_.isNull()) {
        return;
    }
    if (text.isEmpty()) {
        statusBar_->clearMessage();
    } else {
        statusBar_->showMessage(text);
    }
}

}  // namespace kx4
