/*
 * Fills the island's model before opening it, so it opens on the new text, then schedules its
 * collapse.
 */
#include "commands/IslandControls.h"

namespace quorvello {

void IslandControls::show(const std::string& title, const std::string& subtitle, bool glow, Duration shownFor)
{
    if (!enabled())
        return;
    IslandModel& shown = model();
    shown.title = title;
    shown.subtitle = subtitle;
    shown.glow = glow;
    shown.showControls = false;
    open();
    scheduleCollapse(shownFor);
}

} // namespace quorvello
