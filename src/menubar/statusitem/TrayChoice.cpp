/*
 * Decides where the item shows from the given state alone, keeping nothing between calls.
 */
#include "menubar/statusitem/TrayChoice.h"

namespace quorvello::TrayChoice {

Choice decide(const State& state)
{
    using Panel = StatusNotifier::Panel;
    if (state.bus == Panel::shows)
        return {.iconFor = 0, .strip = false, .shown = Shown::bus, .again = std::nullopt};
    // After 1 s of asking, again is 2 s; from 3 s on this fails and the X11 tray is considered.
    if (state.bus == Panel::asking && state.asking < longestAsking)
        return {.iconFor = 0, .strip = true, .shown = Shown::strip, .again = longestAsking - state.asking};
    // Being docked in an earlier tray does not count for the one running now.
    const bool docked = state.tray != 0 && state.iconFor == state.tray && state.docked;
    return {.iconFor = state.tray,
            .strip = !docked,
            .shown = docked ? Shown::tray : Shown::strip,
            .again = std::nullopt};
}

} // namespace quorvello::TrayChoice
