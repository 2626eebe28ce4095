#include "engine/PanelFormatTime.h"

#include "core/IsoTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;

Time at(const char* iso)
{
    return *IsoTime::parse(iso);
}

TEST(PanelFormatTime, TheNextHourMoreThanAMinuteAhead)
{
    ScopedEnv zone("TZ", "UTC");
    const struct {
        int hour;
        const char* now;
        const char* next;
    } cases[] = {
        {7, "2025-03-01T06:58:00Z", "2025-03-01T07:00:00Z"},
        {7, "2025-03-01T06:59:00Z", "2025-03-02T07:00:00Z"},   // exactly a minute ahead is too close
        {7, "2025-03-01T06:59:30Z", "2025-03-02T07:00:00Z"},
        {7, "2025-03-01T12:00:00Z", "2025-03-02T07:00:00Z"},
        {30, "2025-03-01T12:00:00Z", "2025-03-01T23:00:00Z"},  // clamped to 23
        {-4, "2025-03-01T12:00:00Z", "2025-03-02T00:00:00Z"},  // and to 0
        {0, "2025-12-31T23:30:00Z", "2026-01-01T00:00:00Z"},
    };
    for (const auto& [hour, now, next] : cases)
        EXPECT_EQ(IsoTime::format(PanelFormatTime::next(hour, at(now))), next) << hour << " at " << now;
}

TEST(PanelFormatTime, AnHourMissingOnADaylightSavingDayIsTheNextOneAndARepeatedHourTheFirst)
{
    ScopedEnv zone("TZ", "Europe/Berlin");
    // 2:00 does not exist on 30 March 2025 in Berlin: the clocks go from 2:00 CET to 3:00 CEST.
    EXPECT_EQ(IsoTime::format(PanelFormatTime::next(2, at("2025-03-30T00:30:00Z"))), "2025-03-30T01:00:00Z");
    // 2:00 comes twice on 26 October 2025: first in CEST (0:00 UTC), then in CET.
    EXPECT_EQ(IsoTime::format(PanelFormatTime::next(2, at("2025-10-25T23:00:00Z"))), "2025-10-26T00:00:00Z");
    // Local 7:00 in summer is 5:00 UTC.
    EXPECT_EQ(IsoTime::format(PanelFormatTime::next(7, at("2025-07-01T12:00:00Z"))), "2025-07-02T05:00:00Z");
}

TEST(PanelFormatTime, AnHourAndMinuteComeNextAfterNowSoThePresentMinuteIsTomorrow)
{
    ScopedEnv zone("TZ", "Europe/Berlin");
    const struct {
        PanelFormatTime::HourAndMinute picked;
        const char* now;
        const char* next;
        // What the moment reads as on the clock.
        PanelFormatTime::HourAndMinute shown;
    } cases[] = {
        {{7, 59}, "2025-03-01T06:58:20Z", "2025-03-01T06:59:00Z", {7, 59}},  // 7:59 local is 6:59 UTC in winter
        {{7, 58}, "2025-03-01T06:58:20Z", "2025-03-02T06:58:00Z", {7, 58}},  // the present minute
        {{7, 58}, "2025-03-01T06:58:00Z", "2025-03-02T06:58:00Z", {7, 58}},  // exactly now
        {{2, 30}, "2025-03-30T00:10:00Z", "2025-03-30T01:00:00Z", {3, 0}},   // skipped: the next existing time
        {{2, 30}, "2025-10-25T22:00:00Z", "2025-10-26T00:30:00Z", {2, 30}},  // repeated: the first
    };
    for (const auto& [picked, now, next, shown] : cases) {
        SCOPED_TRACE(std::string(now) + " " + std::to_string(picked.hour) + ":" + std::to_string(picked.minute));
        const auto found = PanelFormatTime::nextAt(picked.hour, picked.minute, at(now));
        ASSERT_TRUE(found);
        EXPECT_EQ(IsoTime::format(*found), next);
        EXPECT_EQ(PanelFormatTime::hourAndMinute(*found), shown);
    }
}

} // namespace
} // namespace quorvello
