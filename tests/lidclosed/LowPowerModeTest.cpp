// Low Power Mode while the lid is closed, on machines that list the battery's mode as "lowpowermode" and as
// "powermode": switched on with the setting from before recorded first, and exactly that setting put back.
#include "lidclosed/ClosedSessionTest.h"

#include "platform/PowerModeRestore.h"
#include "platform/StateFiles.h"
#include "support/RunProgram.h"
#include "support/SmallDisk.h"

#include <filesystem>
#include <functional>

namespace quorvello {
namespace {

using testing::ClosedSessionTest;
using testing::readText;

namespace fs = std::filesystem;

struct LowPowerModeTest : ClosedSessionTest {
    // The battery's mode is listed under `key` alone, with this value.
    void listing(const std::string& key, int value) const
    {
        machine.machine().update([&](MachineState& state) {
            Json& battery = state.json()["powerSettings"]["battery"];
            battery.erase("lowpowermode");
            battery.erase("powermode");
            battery[key] = value;
        });
    }
    std::optional<int> mode(const std::string& key) const
    {
        const MachineState state = machine.state();
        const Json* battery = state.powerSettings(PowerSource::battery);
        return battery && battery->contains(key) ? std::optional((*battery)[key].get<int>()) : std::nullopt;
    }
    static std::optional<std::string> record()
    {
        if (!StateFiles::exists(PowerModeRestore::marker()))
            return std::nullopt;
        return readText(PowerModeRestore::marker());
    }
};

TEST_F(LowPowerModeTest, TheSettingFromBeforeComesBackUnlessThePersonChangedIt)
{
    struct Case {
        const char* what;
        int before;
        // Done while the lid is closed.
        std::function<void(LowPowerModeTest&, const std::string& key)> meanwhile;
        bool recorded;
        int after;
    };
    const auto nothing = [](LowPowerModeTest&, const std::string&) {};
    const Case cases[] = {
        {"on and back", 0, nothing, true, 0},
        {"Balanced mode back", 2, nothing, true, 2},
        {"already on: nothing recorded, left on", 1, nothing, false, 1},
        {"switched off meanwhile: left off, no command",
         0,
         [](LowPowerModeTest& t, const std::string& key) {
             t.control({"set", "/powerSettings/battery/" + key, "0"});
             t.knob("pmset.powermode", "fail");
         },
         true,
         0},
        {"unreadable when put back: the record written back",
         0,
         [](LowPowerModeTest& t, const std::string&) { t.knob("pmset.custom", "fail"); },
         true,
         0},
    };
    for (const std::string key : {"lowpowermode", "powermode"})
        for (const Case& c : cases) {
            if (key == "lowpowermode" && c.before == 2)
                continue;
            listing(key, c.before);
            auto engine = held();
            lid(true);
            EXPECT_EQ(record(), c.recorded ? std::optional(key + " " + std::to_string(c.before)) : std::nullopt)
                << key << ": " << c.what;
            EXPECT_EQ(engine->lowPowerSet(), c.recorded) << key << ": " << c.what;
            EXPECT_EQ(mode(key), 1) << key << ": " << c.what;
            c.meanwhile(*this, key);
            lid(false);
            EXPECT_EQ(mode(key), c.after) << key << ": " << c.what;
            EXPECT_EQ(record(), std::nullopt) << key << ": " << c.what;
            control({"knob", "pmset.powermode", "clear"});
            control({"knob", "pmset.custom", "clear"});
        }
}

// A refused put-back keeps its record for the next leaving; a second switch-on in the same session neither
// overwrites the first record nor runs anything.
TEST_F(LowPowerModeTest, ARefusedPutBackIsTriedAgainAndTheFirstRecordStays)
{
    listing("powermode", 2);
    auto engine = held();
    lid(true);
    knob("pmset.powermode", "refuse");
    lid(false);
    EXPECT_EQ(mode("powermode"), 1);
    EXPECT_EQ(record(), "powermode 2");

    knob("pmset.powermode", "clear");
    lid(true);
    EXPECT_EQ(record(), "powermode 2");
    control({"set", "/powerSettings/battery/powermode", "0"});
    knob("pmset.powermode", "fail");
    engine->setPreset(Preset::longest);
    EXPECT_EQ(record(), "powermode 2") << "the first record stays";
    EXPECT_EQ(mode("powermode"), 0) << "nothing ran";
    knob("pmset.powermode", "clear");
    control({"set", "/powerSettings/battery/powermode", "1"});
    lid(false);
    EXPECT_EQ(mode("powermode"), 2);
    EXPECT_EQ(record(), std::nullopt);
}

// Without a battery section there is no mode to record, and nothing is switched.
TEST_F(LowPowerModeTest, WithoutABatteryNothingIsRecordedOrSwitched)
{
    control({"battery", "none"});
    auto engine = held();
    lid(true);
    EXPECT_EQ(record(), std::nullopt);
    EXPECT_EQ(mode("lowpowermode"), std::nullopt);
    const auto events = machine.events();
    EXPECT_EQ(std::ranges::count(events, "low power mode on"), 0);
}

// Low Power Mode is never switched on without a record that reads back: a folder in the record's place, or a full
// disk, leave the mode as it is.
TEST_F(LowPowerModeTest, NothingIsSwitchedWithoutItsRecord)
{
    fs::create_directories(PowerModeRestore::marker());
    {
        auto engine = held();
        lid(true);
        EXPECT_EQ(mode("lowpowermode"), 0) << "a folder in the record's place";
        lid(false);
    }
    fs::remove(PowerModeRestore::marker());

    testing::SmallDisk disk(StateFiles::dir());
    if (!disk.mounted())
        GTEST_SKIP() << "a full disk needs root";
    auto engine = held();
    ASSERT_TRUE(engine->holding.get());
    disk.fill();
    lid(true);
    EXPECT_EQ(mode("lowpowermode"), 0) << "a full disk";
    EXPECT_EQ(record(), std::nullopt);
    disk.free();
    lid(false);
}

// What the app recorded is what the watchdog script puts back once the app is gone, under dash.
TEST_F(LowPowerModeTest, TheWatchdogScriptPutsBackWhatTheAppRecorded)
{
    listing("powermode", 2);
    auto engine = held();
    lid(true);
    ASSERT_EQ(record(), "powermode 2");
    engine.reset();

    const fs::path script = fs::path(applications.path()) / "watchdog.sh";
    testing::writeText(script, Setup::watchdogScript(machine.path("/Applications/Quorvello.app/Contents/MacOS/Gone")));
    const auto ran = testing::runProgram({"/usr/bin/dash", script.string()});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(mode("powermode"), 2);
    EXPECT_EQ(record(), std::nullopt);
}

} // namespace
} // namespace quorvello
