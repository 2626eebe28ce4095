#pragma once

#include "commands/IslandModel.h"
#include "core/Clock.h"

#include <string>

namespace quorvello {

// The notch island as the rest of the app drives it: whether the person has it switched on, the model it shows,
// opening it and closing it a while later. The menu-bar app implements it.
class IslandControls {
public:
    virtual ~IslandControls() = default;

    virtual bool enabled() const = 0;
    virtual IslandModel& model() = 0;
    // Opens the island on what the model holds.
    virtual void open() = 0;
    // Closes it `after` from now; a later call replaces the earlier one.
    virtual void scheduleCollapse(Duration after) = 0;

    // A short announcement: while the island is enabled, the model takes the texts and the glow, without the mode
    // buttons, and the island opens for `shownFor`. Nothing while it is not enabled.
    void show(const std::string& title, const std::string& subtitle, bool glow, Duration shownFor);
};

} // namespace quorvello
