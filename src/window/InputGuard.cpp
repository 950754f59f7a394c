#include "InputGuard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace kx4 {
namespace {

enum class Kind { Other, Key, Shortcut, Pointer, Wheel, Refused };

Kind KindOf(QEvent::Type type)
{
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            return Kind::Key;
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            return Kind::Shortcut;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return Kind::Pointer;
        case QEvent::Wheel:
            return Kind::Wheel;
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        // A hover hint would overwrite what the status bar says about the update.
        case QEvent::StatusTip:
            return Kind::Refused;
        default:
            return Kind::Other;
    }
}

}  // namespace

InputGuard::InputGuard(QWidget& window, QWidget* scrollable) : window_(&window), scrollable_(scrollable)
{
    qApp->installEventFilter(this);
    // A popup menu left open would otherwise still take its clicks.
    if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && Guards(popup)) {
        popup->close();
    }
}

InputGuard::~InputGuard()
{
    qApp->removeEventFilter(this);
}

bool InputGuard::Guards(const QObject* target) const
{
    // Actions and menus are children of the window, its menu bar or its tool bar;
    // a dialog on the way up belongs to the operator.
    for (const QObject* object = target; object != nullptr; object = object->parent()) {
        if (object == window_) {
            return true;
        }
        if (qobject_cast<const QDialog*>(object) != nullptr) {
            return false;
        }
    }
    return false;
}

bool InputGuard::InsideScrollable(const QObject* target) const
{
    for (const QObject* object = target; object != nullptr; object = object->parent()) {
        if (object == scrollable_) {
            return true;
        }
    }
    return false;
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    const Kind kind = KindOf(event->type());
    if (kind == Kind::Other || window_.isNull() || !Guards(watched)) {
        return false;
    }
    if ((kind == Kind::Pointer || kind == Kind::Wheel) && InsideScrollable(watched)) {
        return false;  // reading back through the log
    }
    ++swallowed_;
    if (kind == Kind::Shortcut) {
        // An accepted override tells the shortcut map that the key is taken; the key
        // press that follows is swallowed like any other.
        event->accept();
    } else {
        event->ignore();  // a refused drag shows the operator the window takes no drop
    }
    return true;
}

}  // namespace kx4
