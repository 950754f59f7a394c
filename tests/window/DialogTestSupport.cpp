/*
 * Helpers that drive dialogs as an operator would. WhenModalShown waits on the event loop until a
 * modal widget is active and then hands it to a callback. ClickAsOperator and TypeInto act on
 * controls through real mouse and key events rather than setters. Tests arm WhenModalShown before
 * calling exec(), because the queued timer only runs once an event loop processes it.
 */
#include "DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx4::test {

void WhenModalShown(const std::function<void(QWidget& dialog)>& operate)
{
    // Checks again on every pass until exec() has put the dialog up.
    QTimer::singleShot(0, qApp, [operate] {
        // A zero timer can fire before exec() has shown the dialog. The helper then queues itself
        // again and keeps polling, with no limit, until some modal widget is active.
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            WhenModalShown(operate);
            return;
        }
        operate(*dialog);
    });
}

QAbstractButton* ButtonWithText(const QWidget& parent, const QString& text)
{
    // Returns the first match in findChildren order. If two buttons share the text, which one is
    // returned depends on that order.
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

void ClickAsOperator(QAbstractButton& button)
{
    QPoint at = button.rect().center();
    // For check boxes and radio buttons, the click point moves from the widget's centre to the
    // centre of the indicator rectangle that its style reports.
    if (qobject_cast<QCheckBox*>(&button) != nullptr || qobject_cast<QRadioButton*>(&button) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(&button);
        const QStyle::SubElement indicator = qobject_cast<QCheckBox*>(&button) != nullptr
                                                 ? QStyle::SE_CheckBoxIndicator
                                                 : QStyle::SE_RadioButtonIndicator;
        at = button.style()->subElementRect(indicator, &option, &button).center();
    }
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, at);
}

void TypeInto(QWidget& field, const QString& text)
{
    // A text field itself, or the one inside a spin box or combo box.
    QLineEdit* edit = qobject_cast<QLineEdit*>(&field);
    if (edit == nullptr) {
        edit = field.findChild<QLineEdit*>();
    }
    // ASSERT_NE inside this void helper returns from TypeInto only; the calling test keeps
    // running, with the failure recorded.
    ASSERT_NE(edit, nullptr);
    field.setFocus();
    edit->selectAll();
    // Deleting the selected text empties the field first, so the old text never mixes with the
    // typed one.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QColor PaintedColour(const QLabel& label, QPalette::ColorGroup group)
{
    return label.palette().color(group, QPalette::WindowText);
}

}  // namespace kx4::test
