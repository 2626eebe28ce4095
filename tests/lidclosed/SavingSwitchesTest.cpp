// The lid-closed savings switched one by one in a held session on an emulated machine: the kinds of targets together
// by re-applying the targets without those switched off, Low Power Mode, the screen switched off and the display's
// sleep on their own; and the savings' names.
#include "lidclosed/ClosedSessionTest.h"

#include "support/Eventually.h"

namespace quorvello {
namespace {

using testing::ClosedSessionTest;
using testing::EngineTest;
using testing::eventually;
using Events = std::vector<std::string>;

TEST_F(ClosedSessionTest, TheKindsOfTargetsSwitchTogetherAndBuildToolsStaySlowed)
{
    const pid_t mail = launch("Mail").pid();
    const pid_t simulator = runAt(machine.path("/Applications/Xcode.app/Contents/Developer/SimMetalHost")).pid();
    const pid_t player = runNamed("player").pid();
    playsAudio(player);
    const pid_t compiler = runNamed("clang").pid();
    agents.protectedPids = {compiler};
    Config config;
    config.preset = Preset::longest;
    config.slowBuildsWhileClosed = true;
    auto engine = held(config);
    lid(true);
    const std::map<pid_t, bool> everything = {{mail, true}, {simulator, true}, {player, true}, {compiler, false}};
    ASSERT_EQ(touchedNow(*engine), everything);
    ASSERT_TRUE(lowPowerOn());

    engine->setSavings({{"apps", false}, {"simulators", true}, {"audio", true}});
    EXPECT_EQ(touchedNow(*engine), (std::map<pid_t, bool>{{simulator, true}, {player, true}, {compiler, false}}));
    engine->setSavings({{"apps", true}, {"simulators", false}, {"audio", false}});
    EXPECT_EQ(touchedNow(*engine), (std::map<pid_t, bool>{{mail, true}, {compiler, false}}));

    // Low Power Mode alone leaves the targets as they are.
    engine->setSavings({{"low_power", false}});
    EXPECT_FALSE(lowPowerOn());
    engine->setSavings({{"low_power", true}});
    EXPECT_TRUE(lowPowerOn());
    EXPECT_EQ(touchedNow(*engine), (std::map<pid_t, bool>{{mail, true}, {compiler, false}}));

    engine->setSavings({{"apps", true}, {"simulators", true}, {"audio", true}, {"screen_on_the_moon", false}});
    EXPECT_EQ(touchedNow(*engine), everything);
}

TEST_F(ClosedSessionTest, TheScreenIsSwitchedOffOrPutToSleepOnlyWhenAskedAndBackAsItWas)
{
    auto engine = held();
    lid(true);
    ASSERT_FALSE(engine->screenOff.get());

    machine.forgetEvents();
    engine->setSavings({{"screen_off", false}});
    EXPECT_EQ(machine.events(), Events{}) << "not off: nothing to do";

    engine->setSavings({{"screen_off", true}});
    EXPECT_TRUE(engine->screenOff.get());
    EXPECT_FALSE(builtInOn());
    engine->setSavings({{"screen_off", false}});
    EXPECT_FALSE(engine->screenOff.get());
    EXPECT_TRUE(builtInOn());
    EXPECT_EQ(brightness(), 0) << "back to the dark screen";

    // Asleep even though the settings keep the display awake; declared activity wakes it.
    ASSERT_FALSE(engine->config->lockOnClose);
    EXPECT_FALSE(engine->savingOn("screen"));
    machine.forgetEvents();
    engine->setSavings({{"screen", true}});
    EXPECT_EQ(machine.events(), Events{"displays asleep"});
    engine->setSavings({{"screen", false}});
    EXPECT_TRUE(eventually([&] { return !machine.state().displaysAsleep(); }));
}

// Full Speed leaves every saving of its own off, whatever their settings; the screen's two follow the session and
// the lock setting.
TEST_F(EngineTest, ASavingIsOnAsTheSettingsAndTheSessionHaveIt)
{
    auto engine = deciding();
    const auto states = [&] {
        std::vector<bool> on;
        for (const char* key : {"apps", "simulators", "audio", "low_power", "screen_off", "screen", "total"})
            on.push_back(engine->savingOn(key));
        return on;
    };
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true, false, false, false})) << "the defaults";

    Config config;
    config.preset = Preset::speed;
    config.lockOnClose = true;
    engine->apply(config, false);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false, false, true, false}));

    config.preset = Preset::longest;
    config.lockOnClose = false;
    config.pauseSimulators = false;
    config.pauseBackgroundAudio = false;
    config.lowPowerWhileClosed = false;
    engine->apply(config, false);
    engine->screenOff = true;
    EXPECT_EQ(states(), (std::vector<bool>{true, false, false, false, true, false, false}));
}

TEST(SavingSwitches, EachSavingHasItsNameAndAnyOtherKeyIsItself)
{
    const std::pair<const char*, const char*> names[] = {
        {"apps", "other apps"},       {"simulators", "simulators"}, {"audio", "background audio"},
        {"low_power", "Low Power Mode"}, {"screen_off", "screen off"}, {"screen", "screen off (locks)"},
        {"total", "total"},           {"", ""},
    };
    for (const auto& [key, name] : names)
        EXPECT_EQ(Engine::stepName(key), name) << key;
}

} // namespace
} // namespace quorvello
