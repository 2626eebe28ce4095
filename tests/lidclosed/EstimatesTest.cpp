// The expected draw with the lid closed and the battery hours at a draw.
#include "engine/EngineTest.h"

#include <limits>

namespace quorvello {
namespace {

using testing::EngineTest;

// Sets the inputs of the engine's estimates by hand and checks the watts and hours that come out.
// The fixture applies the longest preset with a battery floor of 20 percent and one app list; the
// tests then assign draws, battery readings, lid and hold state straight to the engine's fields
// and ask again. Within a test the steps build on each other: a field keeps its value until it is
// reassigned, so a later expectation depends on the assignments before it.
AppUsage app(const std::string& id, std::optional<std::string> bundleID, double watts, bool system = false)
{
    AppUsage usage;
    usage.id = id;
    usage.name = "App";
    usage.bundleID = std::move(bundleID);
    usage.watts = watts;
    usage.system = system;
    return usage;
}

struct EstimatesTest : EngineTest {
    std::shared_ptr<Engine> engine = deciding();

    EstimatesTest()
    {
        Config config;
        config.preset = Preset::longest;
        config.batteryFloor = 20;
        engine->apply(config, false);
        // Paused (10 W), left as a media app (2 W), slowed without a bundle id (4 W to 1 W); a loose executable
        // counts in full (0.5 W), the system's entries not at all.
        engine->apps = {app("/Applications/Editor.app", "com.example.editor", 10),
                        app("/Applications/Music.app", "com.apple.Music", 2),
                        app("/Applications/Tool.app", std::nullopt, 4),
                        app("node", std::nullopt, 0.5),
                        app("/System/Library/CoreServices/WindowServer", std::nullopt, 7, true)};
    }
    void closedAndHeld()
    {
        engine->lidClosed = true;
        engine->holding = true;
    }
};

TEST_F(EstimatesTest, TheAppsUnderTheirRulesAndTheRestOfTheMac)
{
    // The 1.6 W stands for the rest of the Mac, which makes 5.1 W in all. Counting the system's 7
    // W entry would give 12.1.
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 0 + 2 + 1 + 0.5 + 1.6);
    engine->systemWatts = 4.0;
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 4.0) << "never more than the Mac draws with the lid open";

    Config ruled = engine->config.get();
    ruled.appRules["com.example.editor"] = AppRule::leave;
    engine->apply(ruled, false);
    // Left at 4.0, the measured draw would cap the estimate and hide the 15.1 W that the editor's
    // own rule leads to.
    engine->systemWatts = std::nullopt;
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 10 + 2 + 1 + 0.5 + 1.6) << "an app's own rule first";
}

TEST_F(EstimatesTest, WhatIsMeasuredOrLearnedWins)
{
    closedAndHeld();
    engine->systemWatts = 3.4;
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 3.4) << "closed and held: the draw now, whatever the apps draw";

    engine->systemWatts = std::nullopt;
    // With no system draw, the battery's is the one left to use. It is refused as too small, and
    // the model's 5.1 W comes back.
    engine->battery = BatteryReading{.percent = 50, .watts = 0.25, .onAC = false, .charging = false, .minutesLeft = {}};
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 5.1) << "a battery at 0.25 W is no reading";

    engine->closedDraw = 2.9;
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 2.9) << "the learned draw replaces the model";
    engine->lidClosed = false;
    // The learned 2.9 W is capped by the draw with the lid open, as the model was.
    engine->systemWatts = 2.5;
    EXPECT_DOUBLE_EQ(engine->closedEstimate(), 2.5);
}

TEST_F(EstimatesTest, HoursAboveTheFloor)
{
    EXPECT_EQ(engine->hoursLeft(4.2), std::nullopt) << "no battery";
    engine->fullWh = 70;
    // At 50 percent, 30 are above the floor: 0.30 * 70 Wh = 21 Wh, and 21 / 4.2 W = 5 hours. At 12
    // percent the same sum would be negative, so it stops at 0.
    const std::pair<int, std::optional<double>> cases[] = {{50, 5.0}, {20, 0.0}, {12, 0.0}};
    for (const auto& [percent, hours] : cases) {
        engine->battery = testing::onBattery(percent);
        ASSERT_TRUE(engine->hoursLeft(4.2)) << percent;
        EXPECT_NEAR(*engine->hoursLeft(4.2), *hours, 1e-12) << percent;
    }
    // The battery is still at 12 percent here, so a usable draw would give 0 hours, not an empty
    // result. NaN is listed because every ordering comparison with it is false.
    for (const double watts : {0.1, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(engine->hoursLeft(watts), std::nullopt) << watts;
}

TEST_F(EstimatesTest, NoHoursAreLeftWithTheLidShutWhileTheMacGoesToSleep)
{
    engine->fullWh = 70;
    engine->battery = testing::onBattery(50);
    EXPECT_TRUE(engine->closedHoursLeft()) << "lid open";
    closedAndHeld();
    EXPECT_TRUE(engine->closedHoursLeft()) << "held awake";
    // The lid and the battery stay as they were, so the missing answer comes from the lost hold
    // alone.
    engine->holding = false;
    EXPECT_EQ(engine->closedHoursLeft(), std::nullopt) << "too hot, say: going to sleep";
}

} // namespace
} // namespace quorvello
