#include "core/TimeOfDay.h"

#include "core/IsoTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;

TEST(TimeOfDay, TheShortFormLeavesOutTheSecondsOfTheLocalesFormat)
{
    struct Case {
        const char* timeFormat;
        const char* twelveHourFormat;
        const char* expected;
    } const cases[] = {
        {"%H:%M:%S", "%I:%M:%S %p", "%H:%M"},
        {"%T", "", "%H:%M"},
        {"%r", "%I:%M:%S %p", "%-I:%M %p"},
        {"%I:%M:%S %p", "", "%-I:%M %p"},
        {"%H.%M.%S", "", "%H.%M"},
        {"%H時%M分%S秒", "", "%H時%M分"},
        {"%p %I時%M分%S秒", "", "%p %-I時%M分"},
        {"%H:%M", "", "%H:%M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeOfDay::shortFormat(c.timeFormat, c.twelveHourFormat), c.expected) << c.timeFormat;
}

TEST(TimeOfDay, WritesTheLocalTimeInTheUsersLocale)
{
    ScopedEnv locale("LC_ALL", "C");
    const Time afternoon = *IsoTime::parse("2025-03-01T15:45:59Z");
    {
        ScopedEnv zone("TZ", "UTC");
        EXPECT_EQ(TimeOfDay::shortTime(afternoon), "15:45");
    }
    {
        ScopedEnv zone("TZ", "UTC-2");
        EXPECT_EQ(TimeOfDay::shortTime(afternoon), "17:45");
    }
    ScopedEnv zone("TZ", "UTC");
    ScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(TimeOfDay::shortTime(afternoon), "15:45") << "a locale that is not installed reads as C";
}

} // namespace
} // namespace quorvello
