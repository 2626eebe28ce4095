/*
 * Checks the wording of clock times and dates for the user's zone and locale. The first test feeds
 * locale formats straight to shortFormat; the others set environment variables through ScopedEnv,
 * which puts them back at the end of its block, and format a fixed UTC moment.
 */
#include "core/TimeOfDay.h"

#include "core/IsoTime.h"
#include "support/Locales.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;

TEST(TimeOfDay, TheShortFormLeavesOutTheSecondsOfTheLocalesFormat)
{
    // The seconds go along with what belongs to them: the separator before them in "%H.%M.%S", the
    // sign after them in the Japanese format. "%r" stands for the twelve-hour format, and its hour
    // loses the leading zero.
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
        // POSIX counts offsets westward, so "UTC-2" is two hours ahead of UTC and 15:45 becomes
        // 17:45.
        ScopedEnv zone("TZ", "UTC-2");
        EXPECT_EQ(TimeOfDay::shortTime(afternoon), "17:45");
    }
    ScopedEnv zone("TZ", "UTC");
    ScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(TimeOfDay::shortTime(afternoon), "15:45") << "a locale that is not installed reads as C";
}

TEST(TimeOfDay, DatesAreWrittenAsTheUsersTimeLocaleWritesAMediumDateWithAShortTime)
{
    const Time morning = *IsoTime::parse("2025-03-01T07:30:59Z");
    ScopedEnv zone("TZ", "Europe/Berlin");
    // LANG ranks below LC_ALL and LC_TIME, so Japanese must not show up in any of the results.
    ScopedEnv messages("LANG", "ja_JP.UTF-8");
    {
        ScopedEnv locale("LC_ALL", "C");
        EXPECT_EQ(TimeOfDay::dateAndTime(morning), "Mar 1, 2025, 8:30\u202fAM")
            << "the C locale is ICU's stand-in for it, whatever else the environment names";
    }
    {
        ScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(TimeOfDay::dateAndTime(morning), "Mar 1, 2025, 8:30\u202fAM") << "not installed: C";
    }
    const testing::CompiledLocale german("de_DE");
    // LC_TIME counts only while LC_ALL is unset.
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv time("LC_TIME", german.name());
    EXPECT_EQ(TimeOfDay::dateAndTime(morning), "01.03.2025, 08:30");
}

} // namespace
} // namespace quorvello
