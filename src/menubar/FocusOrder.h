#pragma once

class QWidget;

// The order in which Tab moves the focus through a view: the order of the screen. Qt keeps the order in which the
// controls were made, so a part of a view that is made again (a row of tiles) would come after everything below it.
namespace quorvello::FocusOrder {

// Puts the controls of `view` that Tab reaches in the order its layouts place them, top to bottom and leading to
// trailing, and keeps them where the first of them was in the window's order.
void arrange(QWidget& view);

} // namespace quorvello::FocusOrder
