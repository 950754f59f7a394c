#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

namespace kx4::test {

// Runs action on the modal dialog named objectName as soon as it is the active
// modal widget, from the event loop that its exec() runs. Fails the test and
// rejects whatever modal dialog is up if it never appears.
void WhenModalShown(const QString& objectName, std::function<void(QWidget*)> action);
// The same for the first active modal widget that isWanted accepts.
void WhenModalShown(std::function<bool(QWidget*)> isWanted, std::function<void(QWidget*)> action);

// The push button of parent that shows text; nullptr (and a failed test) when
// there is none.
QPushButton* ButtonWithText(QWidget* parent, const QString& text);
// Clicks it with the mouse, as the operator would; without such a button a
// dialog parent is rejected so that its exec() returns.
void ClickButton(QWidget* parent, const QString& text);

}  // namespace kx4::test
