#pragma once

#include "core/Clock.h"

#include <optional>
#include <string>
#include <vector>

// The choices of the Now tab's timer menu for Always: for 30 minutes up to 8 hours, until 7, 8 or 9 o'clock, and
// until turned off, with dividers between the three groups.
namespace quorvello::TimerMenu {

struct Choice {
    enum class Kind { forMinutes, until, untilTurnedOff };
    Kind kind = Kind::untilTurnedOff;
    std::string label;
    // For `forMinutes`.
    int minutes = 0;
    // For `until`: the time it aims at, fixed when the menu is built.
    Time target;

    // How long Always lasts when chosen at `now`: the minutes, or nothing for until turned off.
    std::optional<int> minutesWhenChosen(Time now) const;
};

// The menu built at `now`, in order; nothing marks a divider. The times of day are the next ones more than a minute
// ahead of `now`, written in the user's short time format.
std::vector<std::optional<Choice>> build(Time now);

} // namespace quorvello::TimerMenu
