#pragma once

#include "menubar/Controls.h"

#include <QMenu>

#include <functional>

// Buttons that open a menu under themselves, filled afresh from what holds each time it opens, so that its items
// are never out of date and nothing rebuilds it while it shows.
namespace quorvello::MenuButton {

// The menu the button opens; it belongs to the button.
QMenu* attach(Button& button, std::function<void(QMenu& menu)> fill);
// An item titled literally ("&" doubled), with a checkmark when `checked`; `chosen` runs when it is chosen.
QAction* addItem(QMenu& menu, const QString& title, bool checked, std::function<void()> chosen);

constexpr double checkmarkPoints = 12;

} // namespace quorvello::MenuButton
