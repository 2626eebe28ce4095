#include "platform/WakePlan.h"

#include <algorithm>

namespace quorvello::WakePlan {

namespace {

// A wake time due within the shortest step, or past, is reached by the shortest step.
constexpr double soonest = 60;
// How late a wake may come after the wanted moment.
constexpr double slack = 30;

} // namespace

std::optional<int> nextStep(std::optional<double> untilWake, int checkInMinutes)
{
    double wanted = 0;
    if (checkInMinutes < 1) {
        if (!untilWake)
            return std::nullopt;
        wanted = std::max(*untilWake, soonest);
    } else {
        wanted = checkInMinutes * 60.0;
        if (untilWake)
            wanted = std::min(wanted, std::max(*untilWake, soonest));
    }
    wanted += slack;
    for (int step : steps)
        if (wanted >= step)
            return step;
    return steps.back();
}

} // namespace quorvello::WakePlan
