#pragma once

#include <QWidget>

#include <memory>

namespace quorvello {

// Keeps a window of the app above the windows of other clients, at a level of its own among the app's: the status
// strip at the status bar's level, the island's display panel one above it, its hover target two above. Where a window
// manager runs it keeps them there (the windows ask to stay on top). Where none does, the X server stacks the root's
// children in the order they were made and raised, and a panel started after the app lies over them. So while one of
// them shows, the root's children are followed, and when another client's window comes to lie above them (mapped or
// raised), those that show are raised again, the lowest level first, once; so too as one of them shows. A move or a
// resize of a window asks the display nothing. Windows that bypass the window manager (menus, tooltips,
// notifications) may lie above them, as menus lie above the menu bar. A window that a window manager framed is left to
// it. Without an X11 display nothing is done.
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
