/*
 * Checks the menu of timer lengths: its labels and dividers, and how a choice turns into minutes.
 * TimerMenu::build takes the time the menu is built and fixes the target of each time of day;
 * minutesWhenChosen takes the time of the click and counts from there. The tests pass both times
 * in, so no result hangs on the real clock.
 */
#include "menubar/TimerMenu.h"

#include "core/IsoTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using Kind = TimerMenu::Choice::Kind;

Time at(const char* iso)
{
    // The text must parse, as the result is dereferenced unchecked.
    return *IsoTime::parse(iso);
}

// The menu's labels, "—" for a divider.
std::vector<std::string> labels(const std::vector<std::optional<TimerMenu::Choice>>& menu)
{
    std::vector<std::string> shown;
    for (const auto& choice : menu)
        shown.push_back(choice ? choice->label : "—");
    return shown;
}

class TimerMenuTest : public ::testing::Test {
protected:
    // Members are made before the test body runs, so the menu is built with UTC and the C locale
    // in place, whatever the machine is set to.
    ScopedEnv zone{"TZ", "UTC"};
    ScopedEnv locale{"LC_ALL", "C"};
};

TEST_F(TimerMenuTest, PeriodsTimesOfDayAndUntilTurnedOff)
{
    const auto menu = TimerMenu::build(at("2025-03-01T12:00:00Z"));
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"For 30 min", "For 60 min", "For 2 hours", "For 4 hours",
                                                       "For 8 hours", "—", "Until 07:00", "Until 08:00",
                                                       "Until 09:00", "—", "Until I Turn It Off"}));
    std::vector<std::optional<int>> minutes;
    // Dividers and the times of day are skipped, which leaves the five periods and the last entry;
    // that one gives no minutes, as it has no end.
    for (const auto& choice : menu)
        if (choice && choice->kind != Kind::until)
            minutes.push_back(choice->minutesWhenChosen(at("2025-03-01T12:00:00Z")));
    EXPECT_EQ(minutes, (std::vector<std::optional<int>>{30, 60, 120, 240, 480, std::nullopt}));
}

TEST_F(TimerMenuTest, TheTimesAreFixedWhenBuiltAndTheMinutesCountedWhenChosen)
{
    // Built at 06:59:30, today's 7:00 is not more than a minute ahead: it aims at tomorrow's.
    const auto late = TimerMenu::build(at("2025-03-01T06:59:30Z"));
    // Entry 6 is "Until 07:00": five periods and a divider come before it.
    EXPECT_EQ(IsoTime::format(late[6]->target), "2025-03-02T07:00:00Z");
    EXPECT_EQ(late[6]->minutesWhenChosen(at("2025-03-01T06:59:30Z")), 24 * 60 + 1) << "1440.5 minutes, rounded up";

    const auto early = TimerMenu::build(at("2025-03-01T06:30:00Z"));
    EXPECT_EQ(early[6]->minutesWhenChosen(at("2025-03-01T06:30:00Z")), 30);
    EXPECT_EQ(early[6]->minutesWhenChosen(at("2025-03-01T06:30:29Z")), 30) << "to the nearest minute";
    EXPECT_EQ(early[6]->minutesWhenChosen(at("2025-03-01T06:30:30Z")), 30) << "halves away from zero";
    // 29 min 29 s are left, just under the half, so this is the first second that gives 29.
    EXPECT_EQ(early[6]->minutesWhenChosen(at("2025-03-01T06:30:31Z")), 29);
    // Chosen long after it was built: never less than a minute.
    EXPECT_EQ(early[6]->minutesWhenChosen(at("2025-03-01T06:59:50Z")), 1);
    // The target passed two hours ago, and the count is still 1, not negative.
    EXPECT_EQ(early[6]->minutesWhenChosen(at("2025-03-01T09:00:00Z")), 1);
}

} // namespace
} // namespace quorvello
