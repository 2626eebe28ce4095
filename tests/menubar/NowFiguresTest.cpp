/*
 * Checks the figures and the savings line of the card against tables of battery readings, power
 * draws and week summaries. The tests on the fixture put values into the recording services and
 * build a fresh card from them for each check, while the savings line is tested as a plain
 * function of its three arguments. The edges of the rules, such as exactly 0.3 W on the adapter or
 * exactly 10 Wh in a week, have rows of their own.
 */
#include "menubar/NowFigures.h"

#include "core/VirtualLoop.h"
#include "menubar/RecordingServices.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using NowFigures::Figure;

// The arguments follow the order of the fields; the minutes left stay empty, so the hours on the
// card have to come from the services' own estimate.
BatteryReading reading(int percent, double watts, bool onAC, bool charging)
{
    return {.percent = percent, .watts = watts, .onAC = onAC, .charging = charging, .minutesLeft = std::nullopt};
}

class NowFiguresTest : public ::testing::Test {
protected:
    NowFiguresTest() : services(loop) {}

    VirtualLoop loop;
    RecordingServices services;
};

// The adapter alone doesn't decide the wording: up to 0.3 W of drain still reads "plugged in",
// while 0.5 W reads "battery". A missing draw leaves out the "using now" figure. The second number
// of a figure is its decimals: 9.9 W gets one and 10 W none.
TEST_F(NowFiguresTest, TheFiguresSayWhetherTheMacRunsOnItsBattery)
{
    services.hours = 7.3;
    const struct {
        const char* name;
        BatteryReading battery;
        std::optional<double> watts;
        std::vector<Figure> figures;
    } cases[] = {
        {"on the adapter, hardly drawing",
         reading(100, 0.2, true, false),
         std::nullopt,
         {{100, 0, "%", "plugged in"}, {7.3, 1, "h", "if unplugged"}}},
        {"on the adapter at exactly 0.3 W",
         reading(100, 0.3, true, false),
         std::nullopt,
         {{100, 0, "%", "plugged in"}, {7.3, 1, "h", "if unplugged"}}},
        {"on the adapter but draining",
         reading(100, 0.5, true, false),
         9.9,
         {{100, 0, "%", "battery"}, {9.9, 1, "W", "using now"}, {7.3, 1, "h", "left, lid shut"}}},
        {"charging", reading(42, 0, true, true), 10, {{42, 0, "%", "charging"}, {10, 0, "W", "using now"},
                                                      {7.3, 1, "h", "if unplugged"}}},
        {"on battery", reading(42, 6, false, false), std::nullopt,
         {{42, 0, "%", "battery"}, {7.3, 1, "h", "left, lid shut"}}},
    };
    for (const auto& c : cases) {
        services.batteryReading = c.battery;
        services.watts = c.watts;
        EXPECT_EQ(NowFigures::card(services).figures, c.figures) << c.name;
    }

    // The reading of the last row, on battery at 42 % with no draw, is still in place, so the
    // hours come last and follow the percentage directly.
    services.hours = 12;
    EXPECT_EQ(NowFigures::card(services).figures.back(), (Figure{12, 0, "h", "left, lid shut"}));
    services.hours = std::nullopt;
    EXPECT_EQ(NowFigures::card(services).figures.size(), 1u) << "no hours without an estimate";
}

TEST_F(NowFiguresTest, WithoutALidOrABatteryReadingTheCardShowsOnlyWhatClosingTheLidDoes)
{
    services.outcome = {true, "Keeps working", "Claude Code is working"};
    services.batteryReading = reading(80, 5, false, false);
    services.watts = 5;
    services.hours = 3;
    services.openDraw = 12;
    // Shows first that these values fill the card, so that the empty ones below are down to the
    // missing lid or reading.
    ASSERT_FALSE(NowFigures::card(services).figures.empty());
    ASSERT_TRUE(NowFigures::card(services).savingsLine);

    services.lid = false;
    EXPECT_EQ(NowFigures::card(services), (NowFigures::Card{services.outcome, {}, std::nullopt}));
    services.lid = true;
    services.batteryReading = std::nullopt;
    EXPECT_EQ(NowFigures::card(services), (NowFigures::Card{services.outcome, {}, std::nullopt}));
}

// The comparison comes first when the open draw is clearly higher: 20 W against 10 W qualifies,
// 2.5 W against 2.0 W doesn't. Otherwise the week is summed up from 10 Wh saved, and 9.9 Wh gives
// no line. Decimals are chosen before rounding, which is why 9.96 reads "10.0 W" but 10 reads "10
// W".
TEST(NowFigures, TheSavingsLineComparesTheLidShutWithItOpenElseSumsUpTheWeek)
{
    const WeekSummary week{.count = 3, .closedHours = 2.5, .wh = 10, .percent = 14};
    WeekSummary slight = week;
    slight.wh = 9.9;
    const struct {
        double closed;
        std::optional<double> open;
        std::optional<WeekSummary> week;
        std::optional<std::string> line;
    } cases[] = {
        {1.8, 12, week, "Lid shut: ≈1.8 W instead of 12 W"},
        {1.84, 9.96, std::nullopt, "Lid shut: ≈1.8 W instead of 10.0 W"},
        {10, 20, std::nullopt, "Lid shut: ≈10 W instead of 20 W"},
        {2.0, 2.4, week, "This week: 2 h 30 min lid shut, ≈10 Wh saved"},
        {2.0, 2.5, week, "This week: 2 h 30 min lid shut, ≈10 Wh saved"},
        {2.0, std::nullopt, week, "This week: 2 h 30 min lid shut, ≈10 Wh saved"},
        {2.0, 2.4, slight, std::nullopt},
        {2.0, 2.4, std::nullopt, std::nullopt},
    };
    // In a failure message -1 stands for a missing open draw.
    for (const auto& c : cases)
        EXPECT_EQ(NowFigures::savingsLine(c.closed, c.open, c.week), c.line)
            << c.closed << " against " << c.open.value_or(-1);
}

} // namespace
} // namespace quorvello
