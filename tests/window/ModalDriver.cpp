/*
 * Helpers for tests that drive Qt modal dialogs. A self-polling timer waits until the wanted
 * widget is the active, visible modal one. It then runs the test's action inside the event loop
 * that the dialog's exec() is running. If the widget never shows up, the test fails and every
 * visible dialog is rejected so that exec() returns. WhenModalShown must therefore be armed before
 * the call that opens the dialog, because that call blocks. ButtonWithText and ClickButton let an
 * action press a button by its shown caption.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kx4::test {

namespace {

// Together these give the dialog about 10 seconds (10 ms × 1000 polls) before the wait is
// abandoned.
constexpr int kPollIntervalMs = 10;
constexpr int kPollLimit = 1000;

}  // namespace

void WhenModalShown(const QString& objectName, std::function<void(QWidget*)> action)
{
    // Reduces the name form to the predicate form by comparing objectName exactly.
    WhenModalShown([objectName](QWidget* modal) { return modal->objectName() == objectName; }, std::move(action));
}

void WhenModalShown(std::function<bool(QWidget*)> isWanted, std::function<void(QWidget*)> action)
{
    // The timer has no parent, so both ending paths below must call deleteLater, or it would leak.
    auto* timer = new QTimer;
    // The count lives behind a shared pointer because the lambda is not mutable and the count must
    // persist from one timeout to the next.
    auto polls = std::make_shared<int>(0);
    QObject::connect(
        timer, &QTimer::timeout, [timer, polls, isWanted = std::move(isWanted), action = std::move(action)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible() && isWanted(modal)) {
                // Stopping before running action keeps this timeout from firing again inside any
                // nested event loop that action starts, for example by clicking a button that
                // opens another dialog.
                timer->stop();
                timer->deleteLater();
                action(modal);
                return;
            }
            // Pre-increment makes the limit exact: the 1000th unsuccessful poll gives up.
            if (++*polls >= kPollLimit) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "the awaited modal dialog never appeared";
                // Whatever dialog runs exec() now must end, or the test would hang.
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible()) {
                        dialog->reject();
                    }
                }
            }
        });
    timer->start(kPollIntervalMs);
}

QPushButton* ButtonWithText(QWidget* parent, const QString& text)
{
    // findChildren searches recursively, so nested buttons count too; when several share the text,
    // the first one found wins.
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString() << " in " << parent->objectName().toStdString();
    return nullptr;
}

void ClickButton(QWidget* parent, const QString& text)
{
    if (QPushButton* button = ButtonWithText(parent, text)) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<QDialog*>(parent)) {
        dialog->reject();  // a modal dialog left open would block the test
    }
}

}  // namespace kx4::test
