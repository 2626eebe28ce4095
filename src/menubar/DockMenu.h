#pragma once

#include "host/Dock.h"

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

// A menu of the app as the Dock shows and chooses from it.
namespace quorvello::DockMenu {

// The items with their titles as shown (an "&&" of a title is one "&"), checks, greyed items and submenus.
std::vector<MenuItem> items(const QMenu& menu);
// The first item of the menu or its submenus with that title as shown, submenus themselves aside; nothing when none.
QAction* find(const QMenu& menu, const std::string& title);

} // namespace quorvello::DockMenu
