/*
 * Checks how a battery controller's raw properties become a battery reading and a power sample.
 * The two table tests put one Json after another into a fake controller and compare what
 * Battery::read and PowerSensor::sample make of it. The last test changes an emulated machine by
 * commands and reads it through the same two calls.
 */
#include "platform/Battery.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/PowerSensor.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::TempMachine;

// An empty expected value means no reading at all, as opposed to a reading with 0 watts or without
// a time left.
struct BatteryCase {
    const char* what;
    Json controller;
    std::optional<BatteryReading> expected;
};

TEST(Battery, ReadsTheControllersProperties)
{
    const Json discharging = {{"CurrentCapacity", 4999}, {"MaxCapacity", 5000}, {"InstantAmperage", -1500},
                              {"Amperage", -3000},      {"Voltage", 12000},    {"ExternalConnected", false},
                              {"IsCharging", false},    {"TimeRemaining", 5999}};
    // A null in changes removes the key and another value replaces it, so a property that is
    // present but null cannot be tried this way.
    auto with = [&](Json changes) {
        Json controller = discharging;
        for (auto& [key, value] : changes.items())
            if (value.is_null())
                controller.erase(key);
            else
                controller[key] = value;
        return controller;
    };
    // 4999 of 5000 is 99.98 percent and is cut to 99, not rounded up to 100. A current of 1500
    // times a voltage of 12000, over a million, is 18 watts; the 3000 in Amperage would give 36,
    // so the watts tell which current was used. 5999 is the longest time accepted, as 6000 is
    // dropped.
    const BatteryReading draining{99, 18.0, false, false, 5999};
    // A case changes only the fields it is about, so the comparison also shows that the others
    // kept their values.
    auto reading = [&](auto change) {
        BatteryReading r = draining;
        change(r);
        return r;
    };

    // A bad or missing current, voltage, flag or time costs only what is derived from it. A
    // capacity that is missing, text or fractional, or a maximum of 0, which cannot be divided by,
    // leaves no reading. 2500.0 still counts as whole and gives 50 percent.
    const std::vector<BatteryCase> cases = {
        {"instant amperage first", discharging, draining},
        {"amperage when the instant one is mistyped", with({{"InstantAmperage", "-1500"}}),
         reading([](auto& r) { r.watts = 36.0; })},
        {"amperage when the instant one is missing", with({{"InstantAmperage", nullptr}}),
         reading([](auto& r) { r.watts = 36.0; })},
        {"no current at all", with({{"InstantAmperage", nullptr}, {"Amperage", nullptr}}),
         reading([](auto& r) { r.watts = 0; })},
        {"no voltage", with({{"Voltage", nullptr}}), reading([](auto& r) { r.watts = 0; })},
        {"charging",
         with({{"InstantAmperage", 800}, {"ExternalConnected", true}, {"IsCharging", true}, {"TimeRemaining", 90}}),
         reading([](auto& r) {
             // The current is positive, so it flows into the battery and no draw is reported. The
             // controller's 90 minutes are not taken as time left either.
             r.watts = 0;
             r.onAC = r.charging = true;
             r.minutesLeft.reset();
         })},
        {"no time left", with({{"TimeRemaining", 0}}), reading([](auto& r) { r.minutesLeft.reset(); })},
        {"too much time left", with({{"TimeRemaining", 6000}}), reading([](auto& r) { r.minutesLeft.reset(); })},
        {"one minute left", with({{"TimeRemaining", 1}}), reading([](auto& r) { r.minutesLeft = 1; })},
        {"mistyped flags count as false", with({{"ExternalConnected", 1}, {"IsCharging", "yes"}}), draining},
        {"whole-valued capacities", with({{"CurrentCapacity", 2500.0}}), reading([](auto& r) { r.percent = 50; })},
        {"fractional capacity", with({{"CurrentCapacity", 2500.5}}), std::nullopt},
        {"capacity as text", with({{"CurrentCapacity", "4999"}}), std::nullopt},
        {"no current capacity", with({{"CurrentCapacity", nullptr}}), std::nullopt},
        {"no maximum capacity", with({{"MaxCapacity", nullptr}}), std::nullopt},
        {"maximum capacity 0", with({{"MaxCapacity", 0}}), std::nullopt},
    };
    FakeBatteryController battery;
    ScopedHost host({.batteryController = &battery});
    for (const auto& c : cases) {
        // The host holds a pointer to battery, so a change here is what the next read sees.
        battery.controller = c.controller;
        EXPECT_EQ(Battery::read(), c.expected) << c.what;
    }
    battery.controller.reset();
    EXPECT_EQ(Battery::read(), std::nullopt) << "no battery controller";
}

struct SensorCase {
    const char* what;
    Json controller;
    std::optional<PowerSample> expected;
};

TEST(PowerSensor, TelemetryFirstThenTheDischargeCurrent)
{
    VirtualLoop clock;
    // The virtual clock stands still during the test, so the time in each sample can be compared
    // exactly.
    const Time now = clock.now();
    const Json discharging = {{"InstantAmperage", -1200}, {"Amperage", -3000}, {"Voltage", 12000}};
    // A null battery stands for the discharging one, whose current can serve as the fallback. The
    // last case passes its own battery, without a discharge, to rule the fallback out.
    auto with = [&](Json telemetry, Json battery = nullptr) {
        Json controller = battery.is_null() ? discharging : battery;
        controller["PowerTelemetryData"] = std::move(telemetry);
        return controller;
    };
    // 1200 times 12000 over a million is 14.4 watts, while a SystemLoad of 8500 gives 8.5, so the
    // watts tell which source was used.
    const PowerSample fallback{14.4, std::nullopt, std::nullopt, now};
    // Telemetry is used when it has a load above 0 or both counters. With the counters alone the
    // watts stay empty, although the discharge current could supply them. One counter without a
    // load is not enough, and the current is used; if that shows no discharge, there is no sample.
    const std::vector<SensorCase> cases = {
        {"system load with counters",
         with({{"SystemLoad", 8500}, {"AccumulatedSystemLoad", 170000}, {"SystemLoadAccumulatorCount", 20}}),
         PowerSample{8.5, 170000, 20, now}},
        {"system load with one counter", with({{"SystemLoad", 8500}, {"SystemLoadAccumulatorCount", 20}}),
         PowerSample{8.5, std::nullopt, 20, now}},
        {"counters without load",
         with({{"SystemLoad", 0}, {"AccumulatedSystemLoad", 170000}, {"SystemLoadAccumulatorCount", 20}}),
         PowerSample{std::nullopt, 170000, 20, now}},
        {"one counter without load", with({{"SystemLoad", 0}, {"AccumulatedSystemLoad", 170000}}), fallback},
        {"mistyped load and counter",
         with({{"SystemLoad", "8500"}, {"AccumulatedSystemLoad", 170000}, {"SystemLoadAccumulatorCount", "20"}}),
         fallback},
        {"telemetry that is no dictionary", with(8500), fallback},
        {"no telemetry", discharging, fallback},
        {"amperage when the instant one is missing", Json{{"Amperage", -1000}, {"Voltage", 12000}},
         PowerSample{12.0, std::nullopt, std::nullopt, now}},
        {"on the charger", Json{{"InstantAmperage", 0}, {"Amperage", 1500}, {"Voltage", 12000}}, std::nullopt},
        {"charging", Json{{"InstantAmperage", 1500}, {"Voltage", 12000}}, std::nullopt},
        {"no voltage", Json{{"InstantAmperage", -1200}}, std::nullopt},
        {"empty telemetry on the charger", with(Json::object(), Json{{"InstantAmperage", 0}, {"Voltage", 12000}}),
         std::nullopt},
    };
    FakeBatteryController battery;
    ScopedHost host({.clock = &clock, .batteryController = &battery});
    for (const auto& c : cases) {
        battery.controller = c.controller;
        EXPECT_EQ(PowerSensor::sample(), c.expected) << c.what;
    }
    battery.controller.reset();
    EXPECT_EQ(PowerSensor::sample(), std::nullopt) << "no battery controller";
}

TEST(Battery, ReadsTheEmulatedMachine)
{
    TempMachine machine;
    EXPECT_EQ(Battery::read(), (BatteryReading{80, 12.0, false, false, 240}));
    auto sample = PowerSensor::sample();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->watts, 12.0);
    // An empty optional does not equal 0, so this also shows that the emulated machine supplies a
    // counter.
    EXPECT_EQ(sample->count, 0);

    ASSERT_EQ(machine.control({"battery", "charger", "on"}).code, 0);
    auto charging = Battery::read();
    ASSERT_TRUE(charging);
    EXPECT_TRUE(charging->onAC && charging->charging);
    EXPECT_EQ(charging->watts, 0);
    EXPECT_EQ(charging->minutesLeft, std::nullopt);

    ASSERT_EQ(machine.control({"battery", "none"}).code, 0);
    EXPECT_EQ(Battery::read(), std::nullopt);
    EXPECT_EQ(PowerSensor::sample(), std::nullopt);
}

} // namespace
} // namespace quorvello
