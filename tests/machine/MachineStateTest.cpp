/*
 * Checks the rules by which MachineState ties lid, sleep, power, battery and displays together,
 * and the events that MachineEvents::between derives from two states. Cases start from a fresh
 * state, change it and read it back through its accessors, with times passed in and no processes
 * run. The event cases change a copy and compare it with the original, so the events and their
 * order come from the difference between the states and not from the calls made.
 */
#include "machine/MachineEvents.h"
#include "machine/MachineState.h"
#include "machine/Simulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

const Time t0 = fromUnixSeconds(1'800'000'000);

// Keeps the order and any repeats, so comparing with a list checks both as well as the kinds.
std::vector<MachineEvents::Kind> kinds(const MachineState& before, const MachineState& after)
{
    std::vector<MachineEvents::Kind> result;
    for (const auto& event : MachineEvents::between(before, after))
        result.push_back(event.kind);
    return result;
}

TEST(MachineState, ClosingTheLidSleepsUnlessSleepIsDisabledOrInClamshellMode)
{
    struct Case {
        bool sleepDisabled;
        bool externalDisplay;
        bool charger;
        bool asleep;
    };
    // Staying awake takes disabled sleep or both an external display and a charger. The last two
    // rows have just one of the pair and therefore sleep.
    const Case cases[] = {
        {false, false, false, true}, {true, false, false, false}, {false, true, true, false},
        {false, true, false, true},  {false, false, true, true},
    };
    for (const auto& c : cases) {
        MachineState state = MachineState::fresh();
        state.setSleepDisabled(c.sleepDisabled);
        if (c.externalDisplay)
            state.setDisplays({{1, true, true, true, 0.5}, {2, false, true, true, 1.0}});
        // Power and displays are set first because closing the lid decides on the spot whether the
        // machine sleeps.
        state.connectCharger(c.charger);
        state.closeLid(t0);
        EXPECT_TRUE(state.clamshellClosed());
        EXPECT_EQ(state.sleepState().asleep, c.asleep)
            << c.sleepDisabled << c.externalDisplay << c.charger;
        // The sensor reports a closed lid whether or not the machine went to sleep.
        EXPECT_EQ(*state.lidSensorReport(), Json::array({1, 0, 0}));
    }
}

TEST(MachineState, OpeningTheLidWakesTheMachineAndItsDisplays)
{
    MachineState state = MachineState::fresh();
    state.closeLid(t0);
    // Without these the checks after opening would also pass on a machine that had never slept.
    ASSERT_TRUE(state.sleepState().asleep);
    ASSERT_TRUE(state.displaysAsleep());
    state.openLid(t0 + std::chrono::seconds(90));

    EXPECT_FALSE(state.clamshellClosed());
    EXPECT_FALSE(state.sleepState().asleep);
    EXPECT_FALSE(state.displaysAsleep());
    // Waking keeps the time of the last sleep, so both ends of the 90 seconds can be read.
    EXPECT_EQ(state.sleepState().lastSleep, unixSeconds(t0));
    EXPECT_EQ(state.sleepState().lastWake, unixSeconds(t0) + 90);
    EXPECT_EQ(*state.lidSensorReport(), Json::array({1, 110, 0}));
}

TEST(MachineState, AWakeUsesUpTheScheduledWakesThatAreDue)
{
    MachineState state = MachineState::fresh();
    // The later wake is added first, so the next one has to be found by its time and not by the
    // order of the calls.
    state.scheduleRelativeWake(t0, 3600);
    state.scheduleRelativeWake(t0, 60);
    EXPECT_EQ(state.nextScheduledWake(), unixSeconds(t0) + 60);
    ASSERT_TRUE(state.sleepNow(t0));
    // Exactly at the due time: the wake at 60 seconds counts as due and is dropped, while the one
    // at 3600 stays.
    state.wake(t0 + std::chrono::seconds(60));
    EXPECT_EQ(state.sleepState().relativeWakes, std::vector<double>{unixSeconds(t0) + 3600});
}

TEST(MachineState, SleepNowRefusedWhileSleepIsDisabled)
{
    MachineState state = MachineState::fresh();
    state.setSleepDisabled(true);
    EXPECT_FALSE(state.sleepNow(t0));
    EXPECT_FALSE(state.sleepState().asleep);
    // A refused request must not leave a sleep time behind.
    EXPECT_FALSE(state.sleepState().lastSleep);
}

TEST(MachineState, BatteryPercentIsWhatTheCapacitiesSay)
{
    for (int percent : {0, 1, 33, 67, 80, 99, 100}) {
        MachineState state = MachineState::fresh();
        state.setBatteryPercent(percent);
        const Json& battery = *state.battery();
        // The percentage is rounded down, so the stored capacity must not be cut short. If the
        // maximum were 5103, 33 percent would be 1683.99: storing 1683 would read back as 32,
        // storing 1684 as 33.
        EXPECT_EQ(battery["CurrentCapacity"].get<int>() * 100 / battery["MaxCapacity"].get<int>(), percent);
    }
}

TEST(MachineState, TheChargerSetsConnectionChargingAndCurrent)
{
    MachineState state = MachineState::fresh();
    state.connectCharger(true);
    EXPECT_TRUE(state.externalPower());
    EXPECT_EQ((*state.battery())["IsCharging"], true);
    EXPECT_GT((*state.battery())["InstantAmperage"].get<int>(), 0);

    // The charger is still connected, but a full battery stops charging and its current drops to
    // zero, so setting the percentage must update these too.
    state.setBatteryPercent(100);
    EXPECT_EQ((*state.battery())["IsCharging"], false);
    EXPECT_EQ((*state.battery())["Amperage"], 0);

    state.connectCharger(false);
    EXPECT_FALSE(state.externalPower());
    // On battery the current is negative, and an estimate of the remaining time appears.
    EXPECT_LT((*state.battery())["Amperage"].get<int>(), 0);
    EXPECT_GT((*state.battery())["TimeRemaining"].get<int>(), 0);
}

TEST(MachineState, TelemetryAccumulatesTheSystemLoad)
{
    MachineState state = MachineState::fresh();
    state.updateTelemetry();
    state.updateTelemetry();
    const Json& telemetry = (*state.battery())["PowerTelemetryData"];
    // The load is summed and the updates are counted, so a reader can divide: 24000 / 2 gives an
    // average of 12000.
    EXPECT_EQ(telemetry["AccumulatedSystemLoad"], 24000);
    EXPECT_EQ(telemetry["SystemLoadAccumulatorCount"], 2);
}

TEST(MachineState, WithoutABatteryTheMachineRunsOnACAndListsNoBatterySettings)
{
    MachineState state = MachineState::fresh();
    state.removeBattery();
    // Null pointers mark what the machine does not have, so callers must test them before use.
    EXPECT_EQ(state.battery(), nullptr);
    EXPECT_TRUE(state.externalPower());
    EXPECT_EQ(state.powerSettings(PowerSource::battery), nullptr);
    EXPECT_NE(state.powerSettings(PowerSource::ac), nullptr);
}

TEST(MachineState, LowPowerModeIsTheCurrentSourcesSetting)
{
    MachineState state = MachineState::fresh();
    state.setPowerSetting(PowerSource::battery, "lowpowermode", 1);
    EXPECT_TRUE(state.lowPowerMode());
    // No setting changes here. The answer does, because it now comes from the AC settings.
    state.connectCharger(true);
    EXPECT_FALSE(state.lowPowerMode());
    // A powermode of 1 counts as low power mode just as lowpowermode does.
    state.setPowerSetting(PowerSource::ac, "powermode", 1);
    EXPECT_TRUE(state.lowPowerMode());
}

TEST(MachineState, MistypedPlatformValuesReadAsTheirTypes)
{
    MachineState state = MachineState::fresh();
    // Written straight into the JSON to get a type the setters would not give. The lid exists
    // because the key is there, but a string is not true, so it reads as open, while the raw
    // accessor still returns "yes".
    state.json()["rootDomain"]["AppleClamshellState"] = "yes";
    state.setBatteryProperty("ExternalConnected", "true");
    EXPECT_TRUE(state.hasLid());
    EXPECT_FALSE(state.clamshellClosed());
    EXPECT_FALSE(state.externalPower());
    EXPECT_EQ(*state.rootDomain("AppleClamshellState"), "yes");

    // Only the absence of the key means that there is no lid.
    state.part("rootDomain").erase("AppleClamshellState");
    EXPECT_FALSE(state.hasLid());
}

TEST(MachineState, SwitchingADisplayGivesTheConfigurationsResult)
{
    struct Case {
        std::optional<Json> knob;
        std::uint32_t id;
        int result;
        bool enabledAfter;
    };
    // An unknown display gives 1001 and a knob of "fail" gives 1000, while a numeric knob is
    // returned as it is. Only the call that gives 0 switches the display off.
    const Case cases[] = {
        {std::nullopt, 1, 0, false},
        {std::nullopt, 7, 1001, true},
        {Json("fail"), 1, 1000, true},
        {Json(1001), 1, 1001, true},
    };
    for (const auto& c : cases) {
        MachineState state = MachineState::fresh();
        if (c.knob)
            state.setKnob("display.configure", *c.knob);
        EXPECT_EQ(state.configureDisplay(c.id, false), c.result);
        // Looks at the first display, so the row with id 7 shows that a wrong id leaves display 1
        // on.
        EXPECT_EQ(state.displays().front().enabled, c.enabledAfter);
    }
}

TEST(MachineState, BrightnessHonoursItsKnobs)
{
    MachineState state = MachineState::fresh();
    // Too high a value is not an error: 1.7 is accepted and stored as 1.0.
    EXPECT_EQ(state.setBrightness(1, 1.7), 0);
    EXPECT_EQ(state.brightness(1), 1.0);
    EXPECT_NE(state.setBrightness(9, 0.5), 0);

    state.setKnob("brightness.get", "fail");
    // A numeric knob becomes the result of the call, and the brightness of 0.0 is not stored, as
    // reading 1.0 at the end shows.
    state.setKnob("brightness.set", 5);
    EXPECT_FALSE(state.brightness(1));
    EXPECT_EQ(state.setBrightness(1, 0.0), 5);
    state.clearKnob("brightness.get");
    EXPECT_EQ(state.brightness(1), 1.0);
}

TEST(MachineState, ExternalDisplaysCountOnlyWhileOnline)
{
    MachineState state = MachineState::fresh();
    EXPECT_FALSE(state.externalConnected());
    // The second field says built-in and the third online. Display 2 is external but offline here
    // and so does not count.
    state.setDisplays({{1, true, true, true, 0.5}, {2, false, false, true, 1.0}});
    EXPECT_FALSE(state.externalConnected());
    // Now the built-in display is the one offline, and it is no longer found either.
    state.setDisplays({{1, true, false, true, 0.5}, {2, false, true, true, 1.0}});
    EXPECT_TRUE(state.externalConnected());
    EXPECT_FALSE(state.builtInDisplay());
}

TEST(MachineState, EnergyCountersBelongToOneProcessStart)
{
    MachineState state = MachineState::fresh();
    // The value is above the 32-bit limit of 4,294,967,295, so a narrower counter would fail here.
    // The second argument is the process's start, which keeps a reused pid from inheriting the
    // counter.
    state.setEnergyCounter(42, 1000, 5'000'000'000);
    EXPECT_EQ(state.energyCounter(42, 1000), 5'000'000'000u);
    EXPECT_FALSE(state.energyCounter(42, 2000));
    EXPECT_FALSE(state.energyCounter(43, 1000));
}

TEST(MachineEvents, EachChangeRaisesTheEventsAMacWould)
{
    const MachineState fresh = MachineState::fresh();
    using K = MachineEvents::Kind;

    MachineState closed = fresh;
    closed.closeLid(t0);
    // A fresh machine has neither charger nor external display, so closing the lid also sends it
    // and its displays to sleep.
    EXPECT_EQ(kinds(fresh, closed), (std::vector<K>{K::lid, K::willSleep, K::displaySleep}));
    EXPECT_EQ(MachineEvents::between(fresh, closed).front().text, "lid closed");

    MachineState opened = closed;
    // Opened at the very moment it was closed: the wake must be found even when the sleep and wake
    // times are equal.
    opened.openLid(t0);
    EXPECT_EQ(kinds(closed, opened), (std::vector<K>{K::lid, K::didWake, K::displaySleep}));

    MachineState charging = fresh;
    charging.connectCharger(true);
    // One action gives two events, since connecting the charger also changes the battery's
    // charging and current.
    EXPECT_EQ(kinds(fresh, charging), (std::vector<K>{K::powerSource, K::battery}));

    MachineState hot = fresh;
    hot.setThermalState("critical");
    ASSERT_EQ(kinds(fresh, hot), std::vector<K>{K::thermal});
    EXPECT_EQ(MachineEvents::between(fresh, hot).front().text, "thermal state critical");

    MachineState held = fresh;
    held.setSleepDisabled(true);
    EXPECT_EQ(kinds(fresh, held), std::vector<K>{K::sleepSwitch});

    EXPECT_TRUE(MachineEvents::between(fresh, fresh).empty());
}

// Switching a display, its brightness, the displays' sleep, automatic backups and simulator devices each have an
// event of their own, whose text says what happened.
TEST(MachineEvents, TellSwitchingFromDimmingAndNameBackupsAndSimulators)
{
    const MachineState fresh = MachineState::fresh();
    // Applies a change to its own copy of the fresh state, so the cases below do not affect each
    // other, and returns the event texts in order.
    const auto texts = [&](const std::function<void(MachineState&)>& change) {
        MachineState after = fresh;
        change(after);
        std::vector<std::string> found;
        for (const auto& event : MachineEvents::between(fresh, after))
            found.push_back(event.text);
        return found;
    };
    // Device i gets the same udid and name at each call, so calling it again with other flags
    // changes the state of known devices instead of adding new ones.
    const auto booted = [](MachineState& state, std::vector<bool> booted) {
        std::vector<Simulators::Device> devices;
        for (std::size_t i = 0; i < booted.size(); ++i)
            devices.push_back({.udid = "U" + std::to_string(i), .name = "iPhone " + std::to_string(i),
                               .booted = booted[i]});
        Simulators::store(state, devices);
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(texts([](MachineState& s) { s.configureDisplay(1, false); }), Texts{"display 1 off"});
    EXPECT_EQ(texts([](MachineState& s) { s.setBrightness(1, 0); }), Texts{"brightness 1 0"});
    // Brightness is set first, yet the switch is listed first, because the order is that of the
    // comparison.
    EXPECT_EQ(texts([](MachineState& s) {
                  s.setBrightness(1, 0.5);
                  s.configureDisplay(1, false);
              }),
              (Texts{"display 1 off", "brightness 1 0.5"}));
    // A new display is reported once as a change of the set, without events for its own switch or
    // brightness.
    EXPECT_EQ(texts([](MachineState& s) {
                  auto displays = s.displays();
                  displays.push_back({.id = 2});
                  s.setDisplays(displays);
              }),
              Texts{"displays changed"});
    EXPECT_EQ(texts([](MachineState& s) { s.setDisplaysAsleep(true); }), Texts{"displays asleep"});
    EXPECT_EQ(texts([](MachineState& s) { s.setPreference("com.apple.TimeMachine", "AutoBackup", false); }),
              Texts{"automatic backups off"});
    // A device that was not there before changes the list, even if it is already booted, so it
    // does not count as booting.
    EXPECT_EQ(texts([&](MachineState& s) { booted(s, {true}); }), Texts{"simulators changed"}) << "a new device";

    MachineState two = fresh;
    booted(two, {true, true});
    MachineState one = two;
    booted(one, {true, false});
    // Just the device whose flag differs is named, and comparing the same two states the other way
    // round turns a shutdown into a boot.
    ASSERT_EQ(MachineEvents::between(two, one).size(), 1u);
    EXPECT_EQ(MachineEvents::between(two, one)[0].text, "simulator iPhone 1 shut down");
    ASSERT_EQ(MachineEvents::between(one, two).size(), 1u);
    EXPECT_EQ(MachineEvents::between(one, two)[0].text, "simulator iPhone 1 booted");
}

} // namespace
} // namespace quorvello
