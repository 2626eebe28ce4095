#pragma once

#include <QPoint>
#include <QRect>

// The panel a click on a tray's icon fell on, for a tray that tells only the point of the screen it was clicked at.
namespace quorvello::ClickedPanel {

// Where the pointer is, in the screen's pixels.
QPoint pointer();

// A point of the screen in its pixels, in the app's coordinates (which a scale factor makes smaller).
QPoint fromScreenPixels(QPoint pixel);

// What to hang the popover and the menu from after a click at the point (in the screen's pixels): a line as high as
// the window that shows there, a panel's, in the app's coordinates; the point alone where no window shows there or
// there is no X11 display to ask.
QRect anchor(QPoint pixel);

} // namespace quorvello::ClickedPanel
