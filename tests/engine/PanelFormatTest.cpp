/*
 * Checks the texts made from hours, seconds and watts, with tables of inputs placed around the
 * points where rounding or the form changes.
 */
#include "engine/PanelFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvello {
namespace {

// Rounding comes before the form is chosen: 59.5 minutes become 60 and read as 1 h. From ten hours
// on, only whole hours are shown.
TEST(PanelFormat, HoursReadAsMinutesWholeHoursOrHoursAndMinutes)
{
    const std::pair<double, const char*> cases[] = {
        {0, "1 min"},           {-2, "1 min"},           {0.5, "30 min"},           {0.99, "59 min"},
        {59.5 / 60, "1 h"},     {1.5, "1 h 30 min"},     {2, "2 h"},                {9.99, "9 h 59 min"},
        {599.5 / 60, "10 h"},   {10.49, "10 h"},         {10.5, "11 h"},            {25.25, "25 h"},
        {61.0 / 60, "1 h 1 min"},
    };
    for (const auto& [hours, text] : cases)
        EXPECT_EQ(PanelFormat::hm(hours), text) << hours;
}

// 61 seconds round up to 2 min, yet 3541 stay at 59 min; 3570, or 59.5 minutes, become 1 h.
TEST(PanelFormat, CountdownsRoundUpBelowAnHourAndToTheNearestMinuteFromThen)
{
    const std::pair<double, const char*> cases[] = {
        {0, "1 min"},     {-5, "1 min"},    {10, "1 min"},          {60, "1 min"},          {61, "2 min"},
        {3540, "59 min"}, {3541, "59 min"}, {3550, "59 min"},       {3570, "1 h"},          {3600, "1 h"},
        {5400, "1 h 30 min"},               {5420, "1 h 30 min"},   {5430, "1 h 31 min"},   {37800, "11 h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(PanelFormat::minutes(seconds), text) << seconds;
}

TEST(PanelFormat, PowerHasADecimalBelowTenWattsOnly)
{
    // 12.5 gives 12: the half goes to the even number.
    const std::pair<double, const char*> cases[] = {
        {0, "0.0 W"}, {1.84, "1.8 W"}, {9.9, "9.9 W"}, {9.94, "9.9 W"}, {10, "10 W"}, {12.4, "12 W"}, {12.5, "12 W"},
    };
    for (const auto& [watts, text] : cases)
        EXPECT_EQ(PanelFormat::watts(watts), text) << watts;
}

TEST(PanelFormat, DurationsThatAreNoNumberStillReadAsText)
{
    // Converting NaN or infinity to an integer is undefined, so they need handling first.
    EXPECT_EQ(PanelFormat::hm(std::numeric_limits<double>::quiet_NaN()), "1 min");
    EXPECT_EQ(PanelFormat::minutes(-std::numeric_limits<double>::infinity()), "1 min");
    EXPECT_TRUE(PanelFormat::hm(std::numeric_limits<double>::infinity()).ends_with("0 h"));
}

} // namespace
} // namespace quorvello
