#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

namespace quorvello {

// The lines a window at the top of the screen keeps from other windows, as panels keep theirs: from the screen's top
// edge down to the window's lower edge, over the window's own width (_NET_WM_STRUT_PARTIAL, and _NET_WM_STRUT for window
// managers that read only that). A window manager leaves them out of the work area, so a maximised window ends below
// the window. Without an X11 display nothing is kept.
class Strut {
public:
    // Keeps the lines of the window where it is now; asks nothing of the display where they are kept already.
    void keep(const QWidget& window);
    // Gives the lines back.
    void release(const QWidget& window);
    // The work area as other windows leave it: where the lines kept here are what bounds it at the top, down from the
    // window's top edge. A window placed at the top of the work area finds its own lines there once they are kept, and
    // would move down below them again and again.
    QRect unkept(const QRect& workArea) const;

private:
    // Where the window was as its lines were kept, in Qt's coordinates.
    std::optional<QRect> kept_;
};

} // namespace quorvello
