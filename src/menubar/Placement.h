#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// Where the app's windows go on the desktop: the screens and the space the panels leave on them, the panels, what the
// popover and the menus hang from, and where a window hung from that goes, kept on the screen. Geometry alone, over
// the screens given (`QtScreens::read()` gives Qt's), in the app's coordinates: each screen keeps its top left corner
// where the display has it and divides what lies right of it and below by its pixel ratio.
namespace quorvello::Placement {

struct Screen {
    // Where it is, in the app's coordinates.
    QRect geometry;
    // The space the panels leave on it as the window manager tells it, which may be anything: empty, off the
    // screen, in a corner.
    QRect available;
    // The display's pixels in one unit of the app's coordinates.
    double ratio = 1;
    bool primary = false;

    // Where it is in the display's pixels.
    QRect pixels() const;
};
using Screens = std::vector<Screen>;

// A panel of the desktop (a dock), in the app's coordinates; `holdsTray` where it shows the tray.
struct Panel {
    QRect rect;
    bool holdsTray = false;
    // Where it is in the display's pixels.
    QRect pixels{};
};
using Panels = std::vector<Panel>;

// The side of its anchor a window goes on.
enum class Side { below, above, right, left };

// What a window hangs from: a rectangle in the app's coordinates, and the side of it the window goes on.
struct Anchor {
    QRect rect;
    Side side = Side::below;

    bool operator==(const Anchor&) const = default;
};

// A point or a rectangle in the display's pixels, in the app's coordinates, by the screen whose pixels hold its
// (top left) point, else the nearest; as it is without screens.
QPoint fromPixels(const Screens& screens, QPoint pixel);
QRect fromPixels(const Screens& screens, const QRect& pixels);

// The primary screen, else the first; nothing without screens.
const Screen* primary(const Screens& screens);
// The screen that holds the point, else the one nearest to it; nothing without screens.
const Screen* screenAt(const Screens& screens, QPoint point);

// The space on the screen a window of `size` is kept inside: the part of its available space that lies on it, or
// where that cannot hold the window, the whole screen.
QRect workArea(const Screen& screen, QSize size);
// That of the screen at the point; nothing without screens.
std::optional<QRect> workAreaAt(const Screens& screens, QPoint point, QSize size);

// The panel that holds the point; nothing where none does.
const Panel* panelAt(const Panels& panels, QPoint point);

// Hung from the inner edge of the panel that holds the point (below a top panel, above a bottom one, right of a left
// one, left of a right one), at the point along it; nothing where no panel holds the point.
std::optional<Anchor> besidePanel(const Screens& screens, const Panels& panels, QPoint point);

// Hung from where a tray's icon was clicked, the pointer at `pointer`: a tray tells a point (`told`, nothing where it
// told none), which may be in other units than the display's or no place at all, while a click leaves the pointer on
// the icon, and the keyboard leaves it anywhere. So beside the panel that holds the point told, where that is near the
// pointer; else beside the pointer's panel; else beside the panel that holds the point told; else at that point.
Anchor clicked(const Screens& screens, const Panels& panels, std::optional<QPoint> told, QPoint pointer);
// Hung from a tray's icon before any click on it: beside the panel that holds the tray, or else the one nearest the
// top right corner of the primary screen, at its point nearest that corner; else below the top right corner of the
// primary screen's work area.
Anchor beforeClick(const Screens& screens, const Panels& panels);
// Hung from the item's own window: beside the panel that holds its middle, else from the window itself, below it in
// the upper half of its screen and above it in the lower.
Anchor around(const Screens& screens, const Panels& panels, const QRect& item);

// Where a window of `size` goes hung from the anchor: on its side, its middle in line with the anchor's, kept inside
// the work area of the anchor's screen.
QRect place(const Screens& screens, const Anchor& anchor, QSize size);
// Where a window of `size` goes at the top right corner of the primary screen's work area; nothing without screens.
std::optional<QRect> topRight(const Screens& screens, QSize size);

} // namespace quorvello::Placement
