#pragma once

#include <QWidget>

#include <memory>

namespace quorvello {

// Keeps a window of the app above the windows of other clients, at a level of its own among the app's: the status
// strip at the status bar's level, the island's display panel one above it, its hover target two above. Where a window
// manager frames it, it keeps it there (the windows ask to stay on top). A window that is one of the root's children
// (where none runs, or one that bypasses the window manager) is stacked by the X server in the order the root's children
// were made and raised, and a panel, or a window manager's frame, made after it lies over it. So while one of them shows
// and is one of the root's children, the root's children are followed, and when another client's window comes to lie
// above them (mapped or raised), those that show are raised again, the lowest level first, once; so too as one of them
// shows. What counts is what lies above them on the screen: a window that does not bypass the window manager, or a
// window manager's frame (some make theirs bypass it). Other windows that bypass the window manager (menus, tooltips,
// notifications) may lie above them, as menus lie above the menu bar. A move or a resize of a window asks the display
// nothing. Without an X11 display nothing is done.
class StaysAbove {
public:
    // The status bar's level, the status strip's.
    static constexpr int statusBar = 0;

    StaysAbove(QWidget& window, int level);
    ~StaysAbove();
    StaysAbove(const StaysAbove&) = delete;
    StaysAbove& operator=(const StaysAbove&) = delete;

    class Stack;

private:
    std::shared_ptr<Stack> stack_;
    QWidget& window_;
};

} // namespace quorvello
