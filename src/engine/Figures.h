#pragma once

#include "platform/ConfigEnums.h"

#include <map>
#include <string>
#include <vector>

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

// What a lid-closed session would do to the running apps: how many it would slow and pause, their names in the order
// of the energy list, whether Low Power Mode would go on, the expected whole-Mac draw in W, and the rule of each app
// it covers (every one that is not protected, those it leaves running included), by bundle path.
struct ClosedPlan {
    int slowed = 0;
    int paused = 0;
    std::vector<std::string> slowedNames;
    std::vector<std::string> pausedNames;
    bool lowPower = false;
    double closedWatts = 0;
    std::map<std::string, AppRule> rules;
    bool operator==(const ClosedPlan&) const = default;
};

// The share of an app's draw that stays with the lid closed under its rule: all of it left running, a quarter
// slowed, nothing paused.
constexpr double keptShare(AppRule rule)
{
    switch (rule) {
    case AppRule::leave:
        return 1;
    case AppRule::slow:
        return 0.25;
    case AppRule::pause:
        return 0;
    }
    return 1;
}

} // namespace quorvello
