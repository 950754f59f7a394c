#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

class QAbstractSpinBox;

namespace kx4::test {

// Finds a named child and fails the test when there is none.
template <typename T>
T* Child(const QWidget& parent, const char* objectName)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(objectName));
    if (child == nullptr) {
        ADD_FAILURE() << "no child " << objectName;
    }
    return child;
}

// Once a modal dialog is up (QDialog::exec), hands it to `operate`, which drives
// it as the operator would and closes it.
void WhenModalShown(const std::function<void(QWidget& dialog)>& operate);

// The direct child push button with this text, or null.
QAbstractButton* ButtonWithText(const QWidget& parent, const QString& text);

// Clicks a button where the operator would: on its face (check boxes and radio
// buttons: on the indicator).
void ClickAsOperator(QAbstractButton& button);

// Replaces the text of a field by typing, as the operator does: select all, type.
void TypeInto(QWidget& field, const QString& text);

// The text colour a label paints with when enabled and when its window is disabled.
QColor PaintedColour(const QLabel& label, QPalette::ColorGroup group = QPalette::Active);

}  // namespace kx4::test

// Readable QString in test messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
