// Wake times and o'clock times in three time zones, one of them shifting by half an hour, each expected instant as
// `date` reads the local time.
#include "commands/CommandCenter.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "engine/PanelFormatTime.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::ScopedEnv;

// The instants that GNU date reads these local times as, in the zone (a time may carry its own offset).
std::map<std::string, Time> instants(const std::string& zone, const std::vector<std::string>& localTimes)
{
    std::string input;
    for (const std::string& each : localTimes)
        input += each + "\n";
    const auto read = testing::runProgram({"/usr/bin/date", "-f", "-", "+%s"}, input, {{"TZ=" + zone}});
    EXPECT_EQ(read.status, 0) << read.err;
    const auto lines = Text::pieces(read.out, "\n");
    std::map<std::string, Time> found;
    for (std::size_t i = 0; i < lines.size() && i < localTimes.size(); ++i)
        found[localTimes[i]] = fromUnixSeconds(static_cast<double>(*Numbers::parseInteger(lines[i])));
    EXPECT_EQ(lines.size(), localTimes.size()) << read.out;
    return found;
}

// A text asked at a local time, and the local time it names (nothing: none).
struct Asked {
    std::string text;
    std::string now;
    std::optional<std::string> named;
};

// What every zone reads alike, on days without a change of its clocks.
const std::vector<Asked> everywhere = {
    {"07:30", "2025-06-10 06:00", "2025-06-10 07:30"},
    {" \t7:30 ", "2025-06-10 06:00", "2025-06-10 07:30"},
    {"7:5", "2025-06-10 06:00", "2025-06-10 07:05"},
    {"+7:30", "2025-06-10 06:00", "2025-06-10 07:30"},
    {"7:xx:30", "2025-06-10 06:00", "2025-06-10 07:30"},
    {"0:00", "2025-06-10 06:00", "2025-06-11 00:00"},
    {"07:30", "2025-06-10 07:29:30", "2025-06-11 07:30"},
    {"07:30", "2025-06-10 07:28", "2025-06-10 07:30"},
    {"24:00", "2025-06-10 06:00", std::nullopt},
    {"7:60", "2025-06-10 06:00", std::nullopt},
    {"-1:30", "2025-06-10 06:00", std::nullopt},
    {"+-7:30", "2025-06-10 06:00", std::nullopt},
    {"7", "2025-06-10 06:00", std::nullopt},
    {"7:30:00", "2025-06-10 06:00", std::nullopt},
    {"7pm", "2025-06-10 06:00", std::nullopt},
    {"7:30pm", "2025-06-10 06:00", std::nullopt},
    {"inf", "2025-06-10 06:00", std::nullopt},
    {"nan", "2025-06-10 06:00", std::nullopt},
    {"", "2025-06-10 06:00", std::nullopt},
};

// Each zone's change of its clocks: a time the spring skips is the first that exists after it, one the autumn
// repeats is the first; the day after is a calendar day, not 24 hours.
const std::map<std::string, std::vector<Asked>> changes = {
    {"America/New_York",
     {{"02:30", "2025-03-09 00:00", "2025-03-09 03:00"},
      {"01:30", "2025-11-02 00:00", "2025-11-02 01:30 -0400"},
      {"07:30", "2025-03-08 07:29:30", "2025-03-09 07:30"}}},
    {"Europe/Berlin",
     {{"02:30", "2025-03-30 00:00", "2025-03-30 03:00"},
      {"02:30", "2025-10-26 00:00", "2025-10-26 02:30 +0200"},
      {"07:30", "2025-10-25 07:29:30", "2025-10-26 07:30"}}},
    {"Australia/Lord_Howe",
     {{"02:15", "2025-10-05 00:00", "2025-10-05 02:30"},
      {"01:45", "2025-04-06 00:00", "2025-04-06 01:45 +1100"},
      {"07:30", "2025-04-05 07:29:30", "2025-04-06 07:30"}}},
};

// An o'clock hour asked at a local time, and the local time it gives.
struct Hour {
    int hour;
    std::string now;
    std::string next;
};

const std::map<std::string, std::vector<Hour>> hours = {
    {"America/New_York",
     {{7, "2025-06-10 06:59:30", "2025-06-11 07:00"},
      {7, "2025-06-10 06:58", "2025-06-10 07:00"},
      {2, "2025-03-09 00:00", "2025-03-09 03:00"},
      {1, "2025-11-02 00:30", "2025-11-02 01:00 -0400"}}},
    {"Europe/Berlin", {{30, "2025-06-10 12:00", "2025-06-10 23:00"}, {-4, "2025-06-10 12:00", "2025-06-11 00:00"}}},
    {"Australia/Lord_Howe",
     {{2, "2025-10-05 00:00", "2025-10-05 02:30"}, {1, "2025-04-06 00:00", "2025-04-06 01:00 +1100"}}},
};

class WakeTimes : public ::testing::TestWithParam<std::string> {};

TEST_P(WakeTimes, TimesOfDayAreTheNextMoreThanAMinuteAheadInTheLocalZone)
{
    const std::string& zone = GetParam();
    ScopedEnv tz("TZ", zone);
    std::vector<Asked> cases = everywhere;
    cases.insert(cases.end(), changes.at(zone).begin(), changes.at(zone).end());
    std::vector<std::string> localTimes;
    for (const Asked& each : cases) {
        localTimes.push_back(each.now);
        if (each.named)
            localTimes.push_back(*each.named);
    }
    const auto at = instants(zone, localTimes);
    for (const Asked& each : cases) {
        const auto named = CommandCenter::parseWakeTime(each.text, at.at(each.now));
        if (each.named)
            EXPECT_EQ(named, at.at(*each.named)) << "\"" << each.text << "\" at " << each.now;
        else
            EXPECT_EQ(named, std::nullopt) << "\"" << each.text << "\" at " << each.now;
    }
}

TEST_P(WakeTimes, OClockTimesAreTheNextMoreThanAMinuteAheadInTheLocalZone)
{
    const std::string& zone = GetParam();
    ScopedEnv tz("TZ", zone);
    std::vector<std::string> localTimes;
    for (const Hour& each : hours.at(zone))
        localTimes.insert(localTimes.end(), {each.now, each.next});
    const auto at = instants(zone, localTimes);
    for (const Hour& each : hours.at(zone))
        EXPECT_EQ(PanelFormatTime::next(each.hour, at.at(each.now)), at.at(each.next))
            << each.hour << " at " << each.now;
}

TEST_P(WakeTimes, UnixSecondsAreTakenFromAMinuteToAWeekAhead)
{
    ScopedEnv tz("TZ", GetParam());
    const Time now = instants(GetParam(), {"2025-06-10 06:00"}).begin()->second;
    const double seconds = unixSeconds(now);
    const auto named = [&](double ahead) { return CommandCenter::parseWakeTime(Numbers::plain(seconds + ahead), now); };
    EXPECT_EQ(named(30), std::nullopt);
    EXPECT_EQ(named(60), std::nullopt) << "a minute ahead is too soon";
    EXPECT_EQ(named(8 * 86400), std::nullopt);
    EXPECT_EQ(named(7 * 86400), std::nullopt) << "a week ahead is too late";
    EXPECT_EQ(named(-7200), std::nullopt);
    const auto twoHours = named(7200.25);
    ASSERT_TRUE(twoHours);
    EXPECT_NEAR(unixSeconds(*twoHours), seconds + 7200.25, 1e-6) << "the fraction is kept";
    EXPECT_EQ(CommandCenter::parseWakeTime(" " + Numbers::plain(seconds + 7200) + "\t", now),
              now + std::chrono::hours(2));
    EXPECT_EQ(CommandCenter::parseWakeTime("1e300", now), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Zones, WakeTimes,
                         ::testing::Values("America/New_York", "Europe/Berlin", "Australia/Lord_Howe"),
                         [](const auto& zone) {
                             std::string name = zone.param;
                             std::erase_if(name, [](char c) { return c == '/' || c == '_'; });
                             return name;
                         });

} // namespace
} // namespace quorvello
