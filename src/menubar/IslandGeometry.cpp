/*
 * Works out where the island hangs, as plain arithmetic on a list of screens with y upwards.
 * place() takes the notch of the carrying screen, or an assumed strip, and hangs the display panel
 * from its top edge. Callers convert with toTopLeft() on the way in and out.
 */
#include "menubar/IslandGeometry.h"

#include <algorithm>

namespace quorvello {

namespace {

bool notched(const IslandScreen& screen)
{
    return screen.topInset > 0;
}

std::optional<double> area(double width)
{
    return width > 0 ? std::optional(width) : std::nullopt;
}

} // namespace

IslandScreen IslandScreen::withNotch(DeskRect frame, const std::optional<DisplayNotch>& notch, bool main)
{
    if (!notch)
        return {frame, 0, std::nullopt, std::nullopt, main};
    return {frame, notch->inset, area(notch->left), area(notch->right), main};
}

namespace IslandGeometry {

const IslandScreen* screen(const std::vector<IslandScreen>& screens)
{
    auto found = std::find_if(screens.begin(), screens.end(), notched);
    if (found == screens.end())
        found = std::find_if(screens.begin(), screens.end(), [](const IslandScreen& s) { return s.main; });
    // Points into `screens`, so it must not be used once the vector changes or is gone.
    return found == screens.end() ? nullptr : &*found;
}

bool hasNotch(const std::vector<IslandScreen>& screens)
{
    return std::any_of(screens.begin(), screens.end(), notched);
}

DeskRect notchRect(const std::vector<IslandScreen>& screens, double statusBar)
{
    const IslandScreen* carrier = screen(screens);
    if (!carrier)
        return {};
    const DeskRect& f = carrier->frame;
    // hasNotch() looks at the inset alone, so a screen with an inset but an area missing counts as
    // notched and still gets this strip.
    if (!notched(*carrier) || !carrier->leftArea || !carrier->rightArea)
        return {f.midX() - fallbackWidth / 2, f.maxY() - statusBar, fallbackWidth, statusBar};
    // Example: a frame of 1512 × 982 at the origin, areas of 660 each and an inset of 32 give x
    // 660, y 950 and a notch of 192 × 32.
    return {f.minX() + *carrier->leftArea, f.maxY() - carrier->topInset,
            f.width - *carrier->leftArea - *carrier->rightArea, carrier->topInset};
}

IslandPlacement place(const std::vector<IslandScreen>& screens, double statusBar)
{
    const DeskRect notch = notchRect(screens, statusBar);
    return {hasNotch(screens), notch,
            {notch.midX() - panelWidth / 2, notch.maxY() - panelHeight, panelWidth, panelHeight}, notch};
}

DeskRect toTopLeft(const DeskRect& rect, double mainBottom)
{
    return {rect.x, mainBottom - rect.maxY(), rect.width, rect.height};
}

} // namespace IslandGeometry

} // namespace quorvello
