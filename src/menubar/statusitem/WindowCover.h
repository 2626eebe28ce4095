#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <optional>

// Whether a window shows on the display as it is, nothing of another window over it: what a reading of its pixels
// needs, since the display keeps no content of a window under another (it reads back the other's).
namespace quorvello::WindowCover {

// The window's place on the screen where it is mapped and no window stacked above its top-level window (the root's
// child it lies in) overlaps it; nothing where one does, or where it is not shown. It asks the display for the whole
// stack: for when the display has not said whether the window is covered (VisibilityNotify).
std::optional<QRect> uncovered(xcb_connection_t* connection, xcb_window_t window);

// The root's child that holds the window; none where the tree cannot be read.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window);

} // namespace quorvello::WindowCover
