#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace kx4 {

class BootMenuCommands;

// A menu item with its object name (tests and the toolbar find items by it).
QAction* AddMenuItem(QMenu& menu, const char* name, const QString& caption);

// The session's maintenance commands, looked up at each click (the session may be
// replaced while the window lives).
using MaintenanceCommands = std::function<BootMenuCommands&()>;

// The hidden maintenance menus from one table each: `MnCmd`'s boot-mode commands,
// and `MnConfig`'s items after the window's own "環境設定...".
void AddCommandMenuItems(QMenu& menu, const MaintenanceCommands& commands);
void AddConfigMenuItems(QMenu& menu, const MaintenanceCommands& commands);
// After a change of language: the items (and submenus) these tables added to `menu`
// take their texts in the language now in use; other items are left alone.
void RetranslateMaintenanceItems(QMenu& menu);

}  // namespace kx4
