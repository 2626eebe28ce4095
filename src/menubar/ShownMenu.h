#pragma once

#include "host/MenuItem.h"

#include <QAction>
#include <QMenu>

#include <cstddef>
#include <string>
#include <vector>

// A menu of the app as another program shows it and chooses from it: the Dock, a panel's tray.
namespace quorvello::ShownMenu {

// The items with their titles as shown (an "&&" of a title is one "&"), checks, greyed items and submenus.
std::vector<MenuItem> items(const QMenu& menu);
// The first item of the menu or its submenus with that title as shown, submenus themselves aside; nothing when none.
QAction* find(const QMenu& menu, const std::string& title);
// The item at that place of the menu: its index among the menu's items (separators counted), then among its
// submenu's; nothing for a place the menu does not have, a separator or a submenu itself.
QAction* at(const QMenu& menu, const std::vector<std::size_t>& place);

} // namespace quorvello::ShownMenu
