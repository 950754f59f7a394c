#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kx4 {

// Keeps the operator's hands off a window while the device is being written: one
// application-wide event filter, alive for that stretch, swallows every key,
// shortcut, click, context menu, wheel turn and drop aimed at the window, its menus,
// its popup menu and its tool bar. The dialogs the window owns (the progress dialog,
// message boxes) are not guarded. One widget, the log pane, stays readable and
// scrollable: the mouse and the wheel still reach it, keys do not.
class InputGuard final : public QObject {
public:
    InputGuard(QWidget& window, QWidget* scrollable);
    ~InputGuard() override;
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

    // How many input events it has kept from the window.
    int Swallowed() const { return swallowed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window, or something inside it that is not one of its dialogs.
    bool Guards(const QObject* target) const;
    bool InsideScrollable(const QObject* target) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> scrollable_;
    int swallowed_ = 0;
};

}  // namespace kx4
