// The installed and set-up app takes hand edits of config.json at once, the way a person or an agent makes them:
// written in place or replaced by a rename. Its safety settings may be made stricter that way, never looser; a key
// deleted takes its default; an edit that lands while the app saves is never written over.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/Config.h"
#include "platform/Registry.h"
#include "platform/StateFiles.h"
#include "support/Eventually.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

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

// A key deleted by hand takes its default at once, as the settings record reads a missing key, and a later save of
// another setting does not write the old value back.
TEST_F(SettingsEditProcess, AKeyDeletedByHandTakesItsDefault)
{
    const auto app = startActive();
    ASSERT_EQ(quorvello({"set", "quiet_minutes", "9"}).status, 0);
    ASSERT_EQ(quorvello({"on"}).status, 0);
    ASSERT_TRUE(atOnce([] { return Registry::sleepDisabled(); }));

    edit([](Json& s) {
        s.erase("quietMinutes");
        s.erase("mode");
    }, true);
    EXPECT_TRUE(atOnce([&] { return setting("quiet_minutes") == 5 && setting("mode") == "auto"; }));
    EXPECT_TRUE(atOnce([] { return !Registry::sleepDisabled(); }));
    ASSERT_EQ(quorvello({"set", "notify_done", "off"}).status, 0);
    EXPECT_EQ(stored()["quietMinutes"], 5);
    EXPECT_EQ(stored()["mode"], "auto");
    EXPECT_EQ(stored()["notifyDone"], false);
}

// Thirty rounds of a `set`, each raced by a hand edit of another key 0 to 100 ms after it was asked for, on a disk
// whose flushes of config.json are slow, so that many an edit lands while the app saves: the app never writes over an
// edit it has not read, so every edit is in force and on disk.
TEST_F(SettingsEditProcess, AHandEditRacingASaveIsNeverWrittenOver)
{
    const testing::FailingWrites slowDisk("slow:config.json");
    const auto app = startActive();
    std::set<std::string> edits;
    for (int round = 0; round < 30; ++round) {
        const std::string mark = "round-" + std::to_string(round);
        std::thread editor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 37 % 101));
            edit([&](Json& s) { s["trackOnly"].push_back(mark); }, true);
        });
        EXPECT_EQ(quorvello({"set", "quiet_minutes", std::to_string(10 + round)}).status, 0);
        editor.join();
        edits.insert(mark);
    }
    const auto keeps = [&](const Json& settings) {
        return settings.is_object()
            && settings.value("trackOnly", Json::array()).get<std::set<std::string>>() == edits;
    };
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    EXPECT_TRUE(atOnce([&] { return keeps(stored()) && keeps(inForce()); })) << stored().dump();
}

} // namespace
} // namespace quorvello
