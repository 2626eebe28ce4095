/*
 * Checks with a table how many seconds ahead the next wake step is set, given the time left and
 * the check-in interval.
 */
#include "platform/WakePlan.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(WakePlan, TheNextStepReachesTheWakeTimeOrTheCheckInAtMostHalfAMinuteLate)
{
    struct Case {
        std::optional<double> untilWake;
        int checkInMinutes;
        std::optional<int> step;
    };
    // 1770 takes 1800, 30 s late; 1769 would be 31 s late and drops to 900. Overdue times still
    // get 60, and 600 with a 30-minute check-in gets 300.
    const Case cases[] = {
        {std::nullopt, 0, std::nullopt},
        {std::nullopt, -1, std::nullopt},
        {45, 0, 60},
        {1770, 0, 1800},
        {1769, 0, 900},
        {100'000, 0, 3600},
        {0, 0, 60},
        {-500, 0, 60},
        {std::nullopt, 15, 900},
        {std::nullopt, 30, 1800},
        {std::nullopt, 60, 3600},
        {600, 30, 300},
        {7200, 15, 900},
        {-500, 60, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WakePlan::nextStep(c.untilWake, c.checkInMinutes), c.step)
            << (c.untilWake ? std::to_string(*c.untilWake) : "no wake time") << ", check-in " << c.checkInMinutes;
}

} // namespace
} // namespace quorvello
