#pragma once

#include <string>

namespace quorvello {

// What closing the lid would do now: whether the Mac keeps working, and the two lines that say so.
struct LidOutcome {
    bool keeps = false;
    std::string headline;
    std::string detail;
    bool operator==(const LidOutcome&) const = default;
};

// The savings of the last seven days: lid-closed sessions, their hours, the Wh saved and avoided by sleeping, and
// those Wh as a percentage of a full battery.
struct WeekSummary {
    int count = 0;
    double closedHours = 0;
    double wh = 0;
    double percent = 0;
    bool operator==(const WeekSummary&) const = default;
};

} // namespace quorvello
