// The installed and set-up app takes hand edits of config.json at once, the way a person or an agent makes them:
// written in place or replaced by a rename. Its safety settings may be made stricter that way, never looser.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/Config.h"
#include "platform/Registry.h"
#include "platform/StateFiles.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace quorvello {
namespace {

using namespace testing::prelude;

class SettingsEditProcess : public testing::SetUpApp {
protected:

    static Json stored() { return JsonText::parse(readText(Config::file())).value_or(Json()); }
    // config.json with `edit` made to its settings, written over the file in place or as a new file renamed onto it.
    static void edit(const std::function<void(Json&)>& change, bool byRename = false)
    {
        Json settings = stored();
        change(settings);
        if (byRename) {
            const fs::path edited = Config::file().string() + ".edited";
            writeText(edited, JsonText::pretty(settings));
            fs::rename(edited, Config::file());
            return;
        }
        std::ofstream(Config::file(), std::ios::trunc) << JsonText::pretty(settings);
    }
    // Nothing changes for two of the app's ticks: longer than the folder watcher's reaction, however busy the computer.
    static bool staysSo(const std::function<bool()>& holds) { return holdsFor(2, holds); }
    // Taken at once: sooner than a tick's own look at the file, which comes every fifth tick.
    static bool atOnce(const std::function<bool()>& done) { return withinTicks(1, done); }
};

TEST_F(SettingsEditProcess, HandEditsTakeEffectAtOnceAndNeverLoosenSafety)
{
    const auto app = startActive();
    EXPECT_EQ(JsonText::parse(readText(StateFiles::file("safety.json"))),
              Json::parse(R"({"heatGuard": true, "batteryFloor": 15, "onlyOnPower": false})"))
        << "written at the first start";

    edit([](Json& s) { s["mode"] = "on"; });
    EXPECT_TRUE(atOnce([] { return Registry::sleepDisabled(); })) << "edited in place";
    edit([](Json& s) { s["mode"] = "off"; }, true);
    EXPECT_TRUE(atOnce([] { return !Registry::sleepDisabled(); })) << "replaced by a rename";

    ASSERT_EQ(quorvello({"set", "battery_floor", "30"}).status, 0);
    edit([](Json& s) { s["batteryFloor"] = 10; });
    EXPECT_TRUE(atOnce([] { return stored()["batteryFloor"] == 30; })) << "put back in config.json";
    EXPECT_EQ(setting("battery_floor"), 30);

    // The machine runs on its battery: with only-on-power recorded, no decision may see it switched off.
    ASSERT_EQ(quorvello({"set", "only_on_power", "on"}).status, 0);
    const fs::path events = home.path() / "events.txt";
    ChildProcess watching({"/bin/sh", "-c", "exec \"$0\" events > \"$1\"", testing::machineExecutable(),
                           events.string()});
    // Each try a change, so that one comes after the follower has started.
    int tries = 0;
    ASSERT_TRUE(eventually([&] {
        machine.control({"battery", "percent", std::to_string(79 - tries++ % 2)});
        return !readText(events).empty();
    }, 60s)) << "the events are followed";
    edit([](Json& s) {
        s["mode"] = "on";
        s["onlyOnPower"] = false;
    });
    EXPECT_TRUE(atOnce([] { return stored()["onlyOnPower"] == true; }));
    EXPECT_TRUE(staysSo([] { return !Registry::sleepDisabled(); }));
    EXPECT_EQ(setting("mode"), "on");
    EXPECT_EQ(readText(events).find("sleep disabled"), std::string::npos) << readText(events);

    writeText(Config::file(), R"({"mode": "off")");
    EXPECT_TRUE(staysSo([&] { return setting("mode") == "on" && readText(Config::file()) == R"({"mode": "off")"; }))
        << "invalid JSON is ignored";
    writeText(Config::file(), R"({"mode": "off"})");
    EXPECT_TRUE(atOnce([&] { return setting("mode") == "off"; })) << "until it is fixed";

    const std::string before = readText(Config::file());
    fs::last_write_time(Config::file(), fs::file_time_type::clock::now());
    EXPECT_TRUE(staysSo([&] { return readText(Config::file()) == before && setting("mode") == "off"; }))
        << "touching it changes nothing";
    EXPECT_EQ(readText(events).find("sleep disabled"), std::string::npos) << readText(events);
}

} // namespace
} // namespace quorvello
