// The installed and set-up app takes hand edits of config.json at once, the way a person or an agent makes them:
// written in place or replaced by a rename. Its safety settings may be made stricter that way, never looser; a key
// an edit lacks keeps its value; an edit that lands while the app saves, or that is being written, is never written
// over.
#include "InstalledApp.h"

#include "core/Json.h"
#include "platform/Config.h"
#include "platform/Registry.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"
#include "support/Eventually.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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
    EXPECT_TRUE(withinTicks(3, [&] { return stored().size() > 1; })) << "then written whole again";

    const std::string before = readText(Config::file());
    fs::last_write_time(Config::file(), fs::file_time_type::clock::now());
    EXPECT_TRUE(staysSo([&] { return readText(Config::file()) == before && setting("mode") == "off"; }))
        << "touching it changes nothing";
    EXPECT_EQ(readText(events).find("sleep disabled"), std::string::npos) << readText(events);
}

// A file written with only some keys changes those and keeps every other setting in force (the watch list, the
// rules, the numbers), and is written whole again within a few ticks, so that a restart, which reads the file alone,
// agrees. A key set to null by hand takes its default.
TEST_F(SettingsEditProcess, AHandEditLackingKeysKeepsTheirValuesAndTheFileIsMadeWholeAgain)
{
    ASSERT_EQ(machine.control({"app", testing::idleProgram(), "com.example.Alpha", "Alpha"}).code, 0);
    auto app = startActive();
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"watch", "Alpha"}, {"rule", "Alpha", "pause"}, {"set", "quiet_minutes", "9"},
             {"set", "sleep_when_done", "off"}})
        ASSERT_EQ(quorvello(words).status, 0);
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    Json expected = inForce();
    expected["mode"] = "on";

    std::ofstream(Config::file(), std::ios::trunc) << "{\"mode\": \"on\"}\n";
    EXPECT_TRUE(atOnce([&] { return inForce() == expected; })) << inForce().dump();
    EXPECT_TRUE(withinTicks(3, [&] { return stored() == expected; })) << readText(Config::file());

    app->signal(SIGTERM);
    ASSERT_EQ(app->exitStatus(), 0);
    app = startActive();
    EXPECT_EQ(inForce(), expected) << "after a restart";

    edit([](Json& s) { s["quietMinutes"] = nullptr; });
    EXPECT_TRUE(atOnce([&] { return setting("quiet_minutes") == 5; }));
}

// A hand edit written in place in two pieces, the file emptied first and its text written a second and a half later,
// with a `set` between: the app leaves the file to its writer, and both the edit and the `set` are in force and on
// disk, with nothing kept aside as broken. So too where the emptied file is dated 5 s back, as on a network home whose
// server's clock runs behind: what counts is how long the app itself has seen it empty.
TEST_F(SettingsEditProcess, AnEditWrittenInPiecesWithASetBetweenKeepsBoth)
{
    const auto app = startActive();
    const std::pair<const char*, std::chrono::seconds> datings[] = {{"dated now", 0s}, {"dated 5 s back", 5s}};
    int quiet = 20;
    for (const auto& [what, back] : datings) {
        SCOPED_TRACE(what);
        Json edited = stored();
        edited["checkInMinutes"] = edited.value("checkInMinutes", 0) == 30 ? 60 : 30;
        const auto truncated = std::chrono::steady_clock::now();
        std::ofstream writer(Config::file(), std::ios::trunc);
        if (back != 0s) {
            ASSERT_TRUE(testing::dateAt(Config::file(),
                                        std::chrono::duration_cast<std::chrono::seconds>(
                                            (std::chrono::system_clock::now() - back).time_since_epoch())
                                            .count()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(quorvello({"set", "quiet_minutes", std::to_string(++quiet)}).status, 0);
        std::this_thread::sleep_until(truncated + std::chrono::milliseconds(1500));
        writer << JsonText::pretty(edited);
        writer.close();

        const auto both = [&](const Json& settings) {
            return settings.value("quietMinutes", 0) == quiet
                && settings.value("checkInMinutes", 0) == edited["checkInMinutes"];
        };
        EXPECT_TRUE(withinTicks(2, [&] {
            return both(stored()) && setting("quiet_minutes") == quiet
                && setting("check_in_minutes") == edited["checkInMinutes"];
        })) << readText(Config::file());
        for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("config.broken-")) << entry.path();
    }
}

// A script that writes config.json a line at a time, opening it by name for each line (`>>`), 2,000 lines, begun while
// a `set` saves the settings over a disk whose flushes take half a second (it looks for the save's temporary file
// without starting a process, and the `set` comes once it looks: a busy machine ran it only after a shorter flush),
// five times: the app leaves the file to its writer while it moves, so no line goes into what the app wrote, to be
// taken away as the names are exchanged back; every line is in force once the text is whole, the `set` beside it, and
// on disk.
TEST_F(SettingsEditProcess, AWriterAppendingByNameDuringASaveKeepsEveryLine)
{
    const testing::FailingWrites slowDisk("slow500:config.json");
    const auto app = startActive();
    const fs::path temporary = Config::file().string() + ".tmp" + std::to_string(app->pid());
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::string mark = "r" + std::to_string(round) + "-";
        const testing::TempDir folder("quorvello-writer");
        const fs::path looking = folder / "looking";
        ChildProcess writer({"/bin/sh", "-c",
                             R"(: > "$3"
                                while [ ! -e "$0" ]; do :; done
                                echo '{"trackOnly": [' > "$1"
                                i=1
                                while [ $i -lt 1999 ]; do echo "\"$2$i\"," >> "$1"; i=$((i + 1)); done
                                echo "\"$2$i\"]}" >> "$1")",
                             temporary.string(), Config::file().string(), mark, looking.string()});
        ASSERT_TRUE(eventually([&] { return fs::exists(looking); })) << "the writer looks";
        const int quiet = 30 + round;
        EXPECT_EQ(quorvello({"set", "quiet_minutes", std::to_string(quiet)}).status, 0);
        ASSERT_EQ(writer.exitStatus(), 0);

        Json lines = Json::array();
        for (int line = 1; line <= 1999; ++line)
            lines.push_back(mark + std::to_string(line));
        const auto keeps = [&](const Json& settings) {
            return settings.is_object() && settings.value("trackOnly", Json()) == lines
                && settings.value("quietMinutes", 0) == quiet;
        };
        EXPECT_TRUE(withinTicks(2, [&] { return keeps(stored()) && keeps(inForce()); }))
            << readText(Config::file()).size() << " bytes: " << inForce().value("trackOnly", Json()).size()
            << " lines in force";
    }
}

// A text that stays broken is written over by a `set` whose flush takes half a second (long enough for a busy machine
// to turn to the editor), and a hand edit made from the last good text is renamed into place while it flushes: the
// edit is judged against that last good text, so the `set` stands beside what the edit changed, a value set back to
// its default among them.
TEST_F(SettingsEditProcess, AnEditLandingWhileABrokenTextIsWrittenOverKeepsTheSetAndTheEdit)
{
    const testing::FailingWrites slowDisk("slow500:config.json");
    const auto app = startActive();
    ASSERT_EQ(quorvello({"set", "notify_done", "off"}).status, 0);
    Json edited = stored();
    edited["notifyDone"] = true;
    edited["chimeSound"] = "Ping";
    writeText(Config::file().string() + ".edited", JsonText::pretty(edited));
    writeText(Config::file(), "{\"quietMinutes\": ");
    // Broken for longer than a writer at work would leave it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    const fs::path temporary = Config::file().string() + ".tmp" + std::to_string(app->pid());
    std::thread editor([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(temporary) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        fs::rename(Config::file().string() + ".edited", Config::file());
    });
    EXPECT_EQ(quorvello({"set", "quiet_minutes", "191"}).status, 0);
    editor.join();

    const auto kept = [](const Json& settings) {
        return settings.value("quietMinutes", 0) == 191 && settings.value("notifyDone", false)
            && settings.value("chimeSound", "") == "Ping";
    };
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    EXPECT_TRUE(withinTicks(2, [&] { return kept(stored()) && kept(inForce()); }))
        << readText(Config::file()) << inForce().dump();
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

// A hand edit renamed over config.json half a second into the flush of a `set` that takes a second and a half: the
// edit is the later change, so its values stand, and what the request changed that the edit left alone stands
// beside them, in force and on disk, and nothing calls the edit ignored. So too for an edit that sets the same key
// as the request and raises the battery floor, which becomes the record.
TEST_F(SettingsEditProcess, AnEditLandingWhileASaveIsFlushedStandsBesideTheRequest)
{
    const testing::FailingWrites heldFlush("slow1500:config.json");
    Config first;
    first.quietMinutes = 20, first.doneChime = false, first.wakeForMinutes = 30, first.checkInMinutes = 30;
    writeText(Config::file(), first.encoded().value());
    // No notification server: the notes go to the app's standard error.
    const testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    const testing::TempDir output("quorvello-stderr");
    const fs::path errors = output / "stderr";
    const ChildProcess app({"/bin/sh", "-c", R"(exec "$0" 2>"$1")", executable(), errors.string()});
    ASSERT_TRUE(becomesActive(app.pid(), std::chrono::minutes(1)));

    const auto race = [&](const std::string& value, const std::function<void(Json&)>& change) {
        Json edited = stored();
        change(edited);
        const fs::path ready = Config::file().string() + ".edited";
        writeText(ready, JsonText::pretty(edited));
        const fs::path temporary = Config::file().string() + ".tmp" + std::to_string(app.pid());
        ChildProcess editor({"/bin/sh", "-c", R"(while [ ! -e "$0" ]; do sleep 0.01; done; sleep 0.5; mv "$1" "$2")",
                             temporary.string(), ready.string(), Config::file().string()});
        EXPECT_EQ(quorvello({"set", "quiet_minutes", value}).status, 0);
        EXPECT_EQ(editor.exitStatus(), 0) << "the edit landed";
    };
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    const auto stands = [&](const Json& expected) {
        const auto holds = [&] {
            const Json disk = stored();
            const Json now = inForce();
            for (const auto& [key, value] : expected.items())
                if (disk.value(key, Json()) != value || now.value(key, Json()) != value)
                    return false;
            return true;
        };
        return withinTicks(2, holds) && holdsFor(2, holds);
    };

    race("11", [](Json& s) { s["quietMinutes"] = 11, s["doneChime"] = true, s["wakeForMinutes"] = 77; });
    EXPECT_TRUE(stands({{"quietMinutes", 11}, {"doneChime", true}, {"wakeForMinutes", 77}, {"checkInMinutes", 30},
                        {"batteryFloor", 15}}))
        << readText(Config::file()) << inForce().dump();

    race("13", [](Json& s) { s["quietMinutes"] = 9, s["checkInMinutes"] = 60, s["batteryFloor"] = 30; });
    EXPECT_TRUE(stands({{"quietMinutes", 9}, {"doneChime", true}, {"wakeForMinutes", 77}, {"checkInMinutes", 60},
                        {"batteryFloor", 30}}))
        << readText(Config::file()) << inForce().dump();
    EXPECT_EQ(Safety::load().value().batteryFloor, 30);
    EXPECT_EQ(readText(errors).find("Settings file change ignored"), std::string::npos) << readText(errors);
}

// An app started while config.json is written in place a character every 0.3 s runs on the defaults held to the
// safety record meanwhile, without taking them for the person's choice, and holds the first whole text to the record
// as it holds a hand edit while it runs. With the heat guard off and the floor at 5 chosen in the app before, the
// text's same values are in force; with a record of floor 30, a text lowering the floor keeps 30 and tells the person
// so, the rest of it in force, and one raising it to 40 with only-on-power is in force, on disk and the new record.
TEST_F(SettingsEditProcess, AStartWhileConfigJsonIsWrittenHoldsItToTheRecordOnceWhole)
{
    // No notification server: the notes go to the app's standard error.
    const testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    const testing::TempDir output("quorvello-stderr");
    const Safety floor30{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false};
    struct Row {
        const char* what;
        Safety record;
        std::string text;
        // What is then in force and on disk, under the keys of config.json.
        Json expected;
        Safety recorded;
        // The note's body; nothing: no note.
        std::optional<std::string> note;
    };
    const Row rows[] = {
        {"the values chosen in the app", {.heatGuard = false, .batteryFloor = 5, .onlyOnPower = false},
         R"({"heatGuard":false,"batteryFloor":5})", {{"heatGuard", false}, {"batteryFloor", 5}},
         {.heatGuard = false, .batteryFloor = 5, .onlyOnPower = false}, std::nullopt},
        {"a lower floor", floor30, R"({"batteryFloor":5,"quietMinutes":44})",
         {{"batteryFloor", 30}, {"quietMinutes", 44}}, floor30,
         "Safety settings can only be loosened in Quorvello itself: the battery limit stays at 30%."},
        {"a higher floor and only on power", floor30, R"({"batteryFloor":40,"onlyOnPower":true})",
         {{"batteryFloor", 40}, {"onlyOnPower", true}}, {.heatGuard = true, .batteryFloor = 40, .onlyOnPower = true},
         std::nullopt},
    };
    const auto inForce = [&] { return JsonText::parse(cli({"config", "--json"}).out).value_or(Json())["config"]; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.record.save());
        Config before;
        before.heatGuard = row.record.heatGuard, before.batteryFloor = row.record.batteryFloor;
        writeText(Config::file(), before.encoded().value());
        // Spaces after the first character until the app runs, however long a busy machine takes to start it; then
        // the rest of the text.
        const fs::path started = output / "started";
        fs::remove(started);
        ChildProcess writer({"/usr/bin/python3", "-c",
                             "import os, sys, time\n"
                             "def put(c):\n"
                             "    f.write(c); f.flush(); time.sleep(0.3)\n"
                             "with open(sys.argv[1], 'w') as f:\n"
                             "    put(sys.argv[2][0])\n"
                             "    while not os.path.exists(sys.argv[3]): put(' ')\n"
                             "    for c in sys.argv[2][1:]: put(c)\n",
                             Config::file().string(), row.text, started.string()});
        ASSERT_TRUE(eventually([&] { return readText(Config::file()).size() < 5; })) << "the writer began";
        const fs::path errors = output / "stderr";
        ChildProcess app({"/bin/sh", "-c", R"(exec "$0" 2>"$1")", executable(), errors.string()});
        ASSERT_TRUE(becomesActive(app.pid(), std::chrono::minutes(1)));
        writeText(started, "");
        ASSERT_EQ(writer.exitStatus(60), 0);

        const auto holds = [&](const Json& settings) {
            for (const auto& [key, value] : row.expected.items())
                if (settings.value(key, Json()) != value)
                    return false;
            return true;
        };
        EXPECT_TRUE(withinTicks(3, [&] {
            return holds(stored()) && holds(inForce()) && Safety::load() == row.recorded;
        }))
            << readText(Config::file()) << inForce().dump() << readText(Safety::file());
        const std::string told = "Quorvello: Settings file change ignored: " + row.note.value_or("");
        EXPECT_EQ(readText(errors).find(row.note ? told : "Settings file change ignored") != std::string::npos,
                  row.note.has_value())
            << readText(errors);
        app.signal(SIGTERM);
        ASSERT_EQ(app.exitStatus(), 0);
    }
}

// config.json a link to the person's file in a folder of dotfiles: each edit of that file, in place or by a rename,
// reaches the sleep switch at once with no request made, and the link stays. So too once the folder is removed and
// made again, as a checkout cloned again.
TEST_F(SettingsEditProcess, EditsOfALinkedFileTakeEffectAtOnce)
{
    const fs::path dotfiles = home.path() / "dotfiles" / "quorvello.json";
    writeText(dotfiles, Config().encoded().value());
    fs::create_symlink(dotfiles, Config::file());
    const auto app = startActive();
    const auto editLinked = [&](const char* mode, bool byRename) {
        Json settings = JsonText::parse(readText(dotfiles)).value();
        settings["mode"] = mode;
        if (!byRename) {
            std::ofstream(dotfiles, std::ios::trunc) << JsonText::pretty(settings);
            return;
        }
        writeText(dotfiles.string() + ".edited", JsonText::pretty(settings));
        fs::rename(dotfiles.string() + ".edited", dotfiles);
    };
    const auto editsTakeEffect = [&] {
        const std::pair<const char*, bool> edits[] = {{"on", false}, {"auto", true}, {"on", true}, {"auto", false}};
        for (const auto& [mode, byRename] : edits) {
            SCOPED_TRACE(std::string(mode) + (byRename ? " by a rename" : " in place"));
            editLinked(mode, byRename);
            const bool on = std::string_view(mode) == "on";
            EXPECT_TRUE(atOnce([&] { return Registry::sleepDisabled() == on; }));
            EXPECT_TRUE(fs::is_symlink(Config::file()));
        }
    };
    editsTakeEffect();

    fs::remove_all(dotfiles.parent_path());
    EXPECT_TRUE(holdsFor(1, [] { return fs::is_symlink(Config::file()); })) << "a link to no file is left as it is";
    writeText(dotfiles, Config().encoded().value());
    SCOPED_TRACE("the folder made again");
    editsTakeEffect();
}

} // namespace
} // namespace quorvello
