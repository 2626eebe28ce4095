/*
 * Works out the popover's height and whether its present size can stay.
 */
#include "menubar/PopoverSize.h"

#include <algorithm>
#include <cmath>

namespace quorvello::PopoverSize {

double height(bool settingsPage, double panelHeight, std::optional<double> visibleScreenHeight)
{
    const double highest = visibleScreenHeight ? *visibleScreenHeight - 40 : 860;
    const double wanted = std::max(settingsPage ? 620 : std::ceil(panelHeight), lowest);
    // The upper bound comes last: 150 points of visible height give 110, less than `lowest`.
    return std::min(highest, wanted);
}

bool needsResize(double currentWidth, double currentHeight, double height)
{
    return !(currentWidth == width && std::abs(currentHeight - height) <= 1);
}

} // namespace quorvello::PopoverSize
