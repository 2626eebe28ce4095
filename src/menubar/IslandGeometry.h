#pragma once

#include "host/DisplayConfiguration.h"

#include <optional>
#include <vector>

namespace quorvello {

// A rectangle of the desktop with its origin at the bottom left of the main screen and y upwards, the way the
// island's geometry is worked out; toTopLeft() turns it into the window system's coordinates.
struct DeskRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double midX() const { return x + width / 2; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    bool operator==(const DeskRect&) const = default;
};

// A screen as the island sees it: its frame, the height of its top safe area (0 without a notch), and the widths of
// the menu bar's areas left and right of the notch, when it reports them.
struct IslandScreen {
    DeskRect frame;
    double topInset = 0;
    std::optional<double> leftArea;
    std::optional<double> rightArea;
    // The main screen, the one with the menu bar.
    bool main = false;

    // The screen with a display's notch; a width of 0 is no area.
    static IslandScreen withNotch(DeskRect frame, const std::optional<DisplayNotch>& notch, bool main);
};

// Where the island goes: the notch it hangs from, the display panel's frame (400 × 132, centred on the notch and
// hanging from its top edge) and the hover target's (the notch itself).
struct IslandPlacement {
    bool hasNotch = false;
    DeskRect notch;
    DeskRect display;
    DeskRect hoverTarget;

    bool operator==(const IslandPlacement&) const = default;
};

namespace IslandGeometry {

constexpr double panelWidth = 400;
constexpr double panelHeight = 132;
// The width of the notch assumed on a screen without one.
constexpr double fallbackWidth = 180;

// The screen that carries the island: the first with a notch, else the main one; none without screens.
const IslandScreen* screen(const std::vector<IslandScreen>& screens);
// Some screen has a notch.
bool hasNotch(const std::vector<IslandScreen>& screens);
// The notch of the island's screen: the gap between the menu bar's two areas, as tall as the top inset; without a
// notch and both areas, a strip `statusBar` tall and 180 wide at the top centre; the zero rectangle without a screen.
DeskRect notchRect(const std::vector<IslandScreen>& screens, double statusBar);
IslandPlacement place(const std::vector<IslandScreen>& screens, double statusBar);
// The rectangle in the window system's coordinates (y downwards), in which the main screen's bottom edge lies at
// `mainBottom`; the same turn takes such a rectangle back.
DeskRect toTopLeft(const DeskRect& rect, double mainBottom);

} // namespace IslandGeometry

} // namespace quorvello
