#include "platform/SettingsStore.h"

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempHome;
using testing::writeText;

std::optional<std::string> unsavedBecause(const std::string& reason)
{
    return "Couldn't save the settings: " + reason + ". The change holds until Quorvello quits.";
}

const WatchedApp alpha{"/Applications/Alpha.app", "Alpha"};
const WatchedApp beta{"/Applications/Beta.app", "Beta"};
const WatchedApp gamma{"/Applications/Gamma.app", "Gamma"};
const WatchedApp delta{"/Applications/Delta.app", "Delta"};

// The person's settings, saved, before each case.
Config saved()
{
    Config settings;
    settings.quietMinutes = 9;
    settings.sleepWhenDone = false;
    settings.watchedApps = {alpha};
    settings.appRules = {{"com.example.Alpha", AppRule::pause}};
    settings.customAgents = {{"bot", {"bot"}, std::nullopt}};
    return settings;
}

std::string textOf(const Config& settings)
{
    return settings.encoded().value();
}

// More than the largest record the state folder reads: a file that exists and cannot be read.
const std::string tooLarge = "{\"mode\": \"on\"" + std::string(StateFiles::largestFile, ' ') + "}";

// The store of the settings that `inForce` holds, applied as an engine applies what each operation gives: the
// settings in force replaced, the notes kept.
class SettingsStoreTest : public ::testing::Test {
protected:
    // A new store, as the app's start makes it, and its active start-up with config.json as it is.
    void start()
    {
        store = std::make_unique<SettingsStore>(loop, changes, [this] { look(); });
        inForce = store->load();
        take(store->settle(inForce));
    }
    // A change made as the engine makes it: laid over a hand edit not taken in yet, in force at once, then saved.
    void change(const std::function<void(Config&)>& edit)
    {
        Config next = inForce;
        edit(next);
        const Config before = inForce;
        take(store->change(inForce, next));
        if (inForce != before)
            take(store->save(inForce, Safety::of(before) != Safety::of(inForce)));
    }
    void tick() { take(store->retry(inForce)); }
    void look() { take(store->look(inForce)); }
    void take(SettingsStore::Outcome outcome)
    {
        if (outcome.settings)
            inForce = std::move(*outcome.settings);
        notes.insert(notes.end(), outcome.notes.begin(), outcome.notes.end());
    }

    // config.json holding `text`, last changed at `changed`.
    static void put(const std::string& text, std::optional<Time> changed = std::nullopt)
    {
        fs::remove_all(Config::file());
        writeText(Config::file(), text, fs::perms(0600));
        if (changed)
            testing::dateAt(Config::file(),
                            std::chrono::duration_cast<std::chrono::seconds>(changed->time_since_epoch()).count());
    }
    // config.json edited by hand and put in place by a rename, as editors and tools do.
    static void handEdit(const std::function<void(Json&)>& edit)
    {
        Json settings = JsonText::parse(readText(Config::file())).value();
        edit(settings);
        const fs::path edited = Config::file().string() + ".edited";
        writeText(edited, JsonText::pretty(settings));
        fs::rename(edited, Config::file());
    }
    static std::optional<Config> stored() { return Config::decode(readText(Config::file())); }
    // config.json's text, or what stands in its place.
    static std::string disk()
    {
        if (fs::is_fifo(Config::file()))
            return "a named pipe";
        if (fs::is_directory(Config::file()))
            return "a folder";
        return fs::exists(Config::file()) ? readText(Config::file()) : "no file";
    }
    Time now() const { return loop.now(); }
    // config.json written whole with `file` at last (by its writer, or mended), and a tick: `expected` in force and on
    // disk, nothing left unsaved.
    void thenHolds(const Config& file, const Config& expected)
    {
        put(textOf(file));
        tick();
        EXPECT_EQ(inForce, expected);
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(store->unsaved.get(), std::nullopt);
    }

    TempHome home;
    VirtualLoop loop{fromUnixSeconds(1'700'000'000)};
    ScopedHost host{{.clock = &loop}};
    ChangeNotice changes{loop};
    Config inForce;
    std::vector<Note> notes;
    std::unique_ptr<SettingsStore> store;
};

// What config.json is found to be when an operation looks at it, and what the operation then does: the settings in
// force, config.json's text, the warning and the notes. Each case starts from the person's settings, saved; some go
// on with what follows (the writer done, the file mended, a tick).
struct Case {
    const char* what;
    // Puts config.json in its state.
    std::function<void()> file;
    // What then happens, and what comes of it: the settings in force from the ones before, and the text expected
    // of config.json (nothing: as the case left it).
    std::function<void()> act;
    std::function<void(Config&)> inForce;
    std::optional<std::string> disk = std::nullopt;
    std::optional<std::string> warning = std::nullopt;
    std::vector<Note> notes = {};
    // What follows, checked on its own.
    std::function<void()> then = [] {};
};

const auto none = [](Config&) {};

class SettingsFileStates : public SettingsStoreTest {
protected:
    // Each case from the person's settings, saved and in force; the safety record is theirs.
    void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
                fs::remove_all(entry.path());
            notes.clear();
            put(textOf(saved()));
            start();
            ASSERT_EQ(inForce, saved());
            c.file();
            const std::string before = disk();
            c.act();
            Config expected = saved();
            c.inForce(expected);
            EXPECT_EQ(inForce, expected);
            EXPECT_EQ(disk(), c.disk.value_or(before));
            EXPECT_EQ(store->unsaved.get(), c.warning);
            EXPECT_EQ(notes, c.notes);
            notes.clear();
            c.then();
        }
    }
    void set20() { change(quiet20); }
    static void quiet20(Config& s) { s.quietMinutes = 20; }
    // The person's settings with that change, as config.json holds them.
    static std::string withQuiet20()
    {
        Config settings = saved();
        quiet20(settings);
        return textOf(settings);
    }
};

TEST_F(SettingsFileStates, AHandEditIsTakenInOnlyOnceItHoldsAJsonObject)
{
    Config partial = saved();
    partial.mode = Mode::on;
    run({
        {"an edit lacking keys keeps their values in force, and is written whole at the next tick",
         [] { put(R"({"mode": "on"})"); }, [&] { look(); }, [](Config& s) { s.mode = Mode::on; }, {}, {}, {},
         [&] {
             tick();
             EXPECT_EQ(disk(), textOf(partial));
         }},
        {"null and a value of the wrong type take the default",
         [] { handEdit([](Json& s) { s["quietMinutes"] = nullptr, s["sleepWhenDone"] = "no"; }); }, [&] { look(); },
         [](Config& s) { s.quietMinutes = 5, s.sleepWhenDone = true; }, {}, {}, {},
         [&] {
             tick();
             EXPECT_EQ(inForce, stored()) << "a restart reads the same: nothing to write";
             EXPECT_NE(readText(Config::file()).find("\"quietMinutes\": null"), std::string::npos) << "left as it is";
         }},
        {"an edit being written changes nothing", [&] { put("", now()); }, [&] { look(); }, none},
        {"a broken text changes nothing, nor is it written over at a tick", [] { put(R"({"mode": )"); },
         [&] {
             look();
             tick();
         },
         none},
        {"no file changes nothing", [] { fs::remove(Config::file()); }, [&] { look(); }, none},
        {"a file that cannot be read changes nothing", [] { put(tooLarge); }, [&] { look(); }, none},
        {"a loosened safety setting is put back at once, written and told",
         [] { handEdit([](Json& s) { s["batteryFloor"] = 5, s["mode"] = "on"; }); }, [&] { look(); },
         [](Config& s) { s.mode = Mode::on; }, textOf(partial), {},
         {{"Settings file change ignored",
           "Safety settings can only be loosened in Quorvello itself: the battery limit stays at 15%."}}},
    });
}

// A `set quiet_minutes 20` made with config.json in each state.
TEST_F(SettingsFileStates, AChangeIsSavedOnlyOverWhatWasRead)
{
    Config afterWriter = saved();
    afterWriter.checkInMinutes = 30;
    Config both = afterWriter;
    quiet20(both);
    const fs::path dotfiles = home.path() / "dotfiles" / "quorvello.json";
    run({
        {"a hand edit not taken in yet goes first, the change laid over it",
         [] { put(R"({"mode": "on", "quietMinutes": 30})"); }, [&] { set20(); },
         [](Config& s) { s.mode = Mode::on, s.quietMinutes = 20; },
         textOf([] {
             Config s = saved();
             s.mode = Mode::on, s.quietMinutes = 20;
             return s;
         }())},
        {"a text being written is left to its writer, and saved with the change once whole",
         [&] { put("", now()); }, [&] { set20(); }, quiet20, {}, {}, {},
         [&] {
             thenHolds(afterWriter, both);
             EXPECT_FALSE(fs::exists(StateFiles::file("config.broken-1700000000.json")));
         }},
        {"a text that stays broken is kept aside, once, and written over", [] { put(R"({"mode": )"); },
         [&] { set20(); }, quiet20, withQuiet20(), {},
         {{"Settings file couldn't be read", "Quorvello saved its own settings in its place. Your file was kept as "
                                             "config.broken-1700000000.json."}},
         [] { EXPECT_EQ(readText(StateFiles::file("config.broken-1700000000.json")), R"({"mode": )"); }},
        {"a file that cannot be read is never written over; once it reads, the change is laid over it",
         [] { put(tooLarge); }, [&] { set20(); }, quiet20, {},
         unsavedBecause("your config.json can't be read (File too large)"), {},
         [&] {
             tick();
             EXPECT_EQ(readText(Config::file()), tooLarge);
             thenHolds(afterWriter, both);
         }},
        {"a folder in its place fails the save", [] { fs::remove(Config::file()), fs::create_directory(Config::file()); },
         [&] { set20(); }, quiet20, {}, unsavedBecause("Is a directory")},
        {"a named pipe in its place fails the save at once",
         [] { fs::remove(Config::file()), ::mkfifo(Config::file().c_str(), 0600); }, [&] { set20(); }, quiet20, {},
         unsavedBecause("your config.json isn't a regular file"), {},
         [&] {
             fs::remove(Config::file());
             tick();
             EXPECT_EQ(stored(), inForce);
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
         }},
        {"no file: written", [] { fs::remove(Config::file()); }, [&] { set20(); }, quiet20, withQuiet20()},
        {"a link to a file of the user's: that file is written, the link kept",
         [&] {
             writeText(dotfiles, readText(Config::file()));
             fs::remove(Config::file());
             fs::create_symlink(dotfiles, Config::file());
         },
         [&] { set20(); }, quiet20, withQuiet20(), {}, {},
         [&] {
             EXPECT_TRUE(fs::is_symlink(Config::file()));
             EXPECT_EQ(Config::decode(readText(dotfiles)), inForce);
             EXPECT_EQ(fs::status(dotfiles).permissions(), fs::perms(0600));
         }},
    });
}

// A start with config.json in each state.
TEST_F(SettingsFileStates, AStartUpWritesOnlyWhatItMay)
{
    Config partial;
    partial.mode = Mode::on;
    const fs::path keptAs = StateFiles::file("config.broken-1700000000.json");
    run({
        {"no file: the defaults, written", [] { fs::remove(Config::file()); }, [&] { start(); },
         [](Config& s) { s = Config(); }, textOf(Config())},
        {"no file, and none can be written: warned of, and written at a tick once it can be",
         [] {
             fs::remove(Config::file());
             fs::create_directory(Config::file().string() + ".tmp" + std::to_string(::getpid()));
         },
         [&] { start(); }, [](Config& s) { s = Config(); }, {}, unsavedBecause("Is a directory"), {},
         [&] {
             fs::remove(Config::file().string() + ".tmp" + std::to_string(::getpid()));
             tick();
             EXPECT_EQ(stored(), Config());
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
         }},
        {"an object lacking keys: their defaults, the file left as it is", [] { put(R"({"mode": "on"})"); },
         [&] { start(); }, [&](Config& s) { s = partial; }},
        {"a broken text: kept aside, the defaults written, the person told", [] { put("[1, 2]"); },
         [&] { start(); }, [](Config& s) { s = Config(); }, textOf(Config()), {},
         {{"Settings file couldn't be read",
           "Quorvello is using its defaults. Your file was kept as config.broken-1700000000.json."}},
         [&] { fs::remove(keptAs); }},
        {"a broken text that cannot be kept aside: warned of, and kept at a tick once it can be",
         [&] { put("[1, 2]"), fs::create_directory(keptAs); }, [&] { start(); }, [](Config& s) { s = Config(); },
         {}, unsavedBecause("your config.json isn't valid JSON and couldn't be kept aside"), {},
         [&] {
             fs::remove(keptAs);
             tick();
             EXPECT_EQ(readText(keptAs), "[1, 2]");
             EXPECT_EQ(stored(), Config());
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
             fs::remove(keptAs);
         }},
        {"a text being written: left to its writer, read at the next tick once whole", [&] { put("", now()); },
         [&] { start(); }, [](Config& s) { s = Config(); }, {}, {}, {},
         [&] {
             put(textOf(saved()));
             tick();
             EXPECT_EQ(inForce, saved());
             EXPECT_FALSE(fs::exists(keptAs));
         }},
        {"a file that cannot be read: the defaults, held to a stricter record, the file left as it is and told; once "
         "it reads, its settings, with a change made meanwhile laid over them",
         [] {
             put(tooLarge);
             ASSERT_TRUE((Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false}).save());
         },
         [&] { start(); },
         [](Config& s) {
             s = Config();
             s.batteryFloor = 30;
         },
         {}, {},
         {{"Settings file couldn't be read",
           "Quorvello is using its defaults until your file can be read (File too large)."}},
         [&] {
             EXPECT_EQ(Safety::load()->batteryFloor, 30);
             change([](Config& s) { s.quietMinutes = 20; });
             EXPECT_EQ(store->unsaved.get(), unsavedBecause("your config.json can't be read (File too large)"));
             EXPECT_EQ(readText(Config::file()), tooLarge);
             Config file = saved();
             file.batteryFloor = 30;
             Config expected = file;
             expected.quietMinutes = 20;
             thenHolds(file, expected);
         }},
        {"a folder in its place: warned of, and written at a tick once it can be",
         [] { fs::remove(Config::file()), fs::create_directory(Config::file()); }, [&] { start(); },
         [](Config& s) { s = Config(); }, {}, unsavedBecause("Is a directory"), {},
         [&] {
             fs::remove(Config::file());
             tick();
             EXPECT_EQ(stored(), Config());
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
         }},
    });
}

// What a hand edit changed from the text last read or written (the base) is laid over the settings in force entry by
// entry, while a change in force waits to be saved; the rest keeps its value in force. Once saves work, config.json
// holds the same.
TEST_F(SettingsStoreTest, AHandEditChangesWhatItChangedEntryByEntry)
{
    Config base;
    base.mode = Mode::on;
    base.quietMinutes = 9;
    base.preset = Preset::longest;
    base.watchedApps = {alpha, delta};
    base.appRules = {{"com.example.Alpha", AppRule::pause}, {"com.example.Delta", AppRule::slow}};
    base.customAgents = {{"bot", {"bot"}, std::nullopt}};
    base.trackOnly = {"gemini"};
    struct Row {
        const char* what;
        std::function<void(Config&)> inForce;
        std::function<void(Json&)> edit;
        std::function<void(Config&)> expected;
    };
    const Row rows[] = {
        {"keys deleted keep their values in force", [](Config& c) { c.chimeSound = "Ping"; },
         [](Json& s) {
             for (const char* key : {"quietMinutes", "watchedApps", "mode", "preset", "chimeSound"})
                 s.erase(key);
         },
         [](Config& c) { c.chimeSound = "Ping"; }},
        {"null and a mistyped value take the default", none,
         [](Json& s) {
             s["quietMinutes"] = nullptr;
             s["preset"] = 3;
         },
         [](Config& c) {
             c.quietMinutes = 5;
             c.preset = Preset::balanced;
         }},
        {"one key on both sides: the edit is the later", [](Config& c) { c.quietMinutes = 30; },
         [](Json& s) { s["quietMinutes"] = 45; }, [](Config& c) { c.quietMinutes = 45; }},
        {"list elements added and removed on each side",
         [](Config& c) {
             c.watchedApps.push_back(beta);
             c.trackOnly.clear();
         },
         [](Json& s) {
             s["watchedApps"].push_back(gamma.toJson());
             s["watchedApps"].erase(0);
             s["trackOnly"].push_back("codex");
         },
         [](Config& c) {
             c.watchedApps = {delta, beta, gamma};
             c.trackOnly = {"codex"};
         }},
        {"one app added on both sides under two names is one entry, the edit's",
         [](Config& c) { c.watchedApps.push_back(beta); },
         [](Json& s) { s["watchedApps"].push_back(WatchedApp{beta.id, "Beta Nightly"}.toJson()); },
         [](Config& c) { c.watchedApps = {alpha, delta, {beta.id, "Beta Nightly"}}; }},
        {"an app renamed by hand that the person removed is one entry, the edit's",
         [](Config& c) { c.watchedApps = {delta}; },
         [](Json& s) { s["watchedApps"][0]["name"] = "Alpha Beta"; },
         [](Config& c) { c.watchedApps = {delta, {alpha.id, "Alpha Beta"}}; }},
        {"rules by bundle id", [](Config& c) { c.appRules["com.example.Beta"] = AppRule::slow; },
         [](Json& s) {
             s["appRules"]["com.example.Alpha"] = "leave";
             s["appRules"].erase("com.example.Delta");
         },
         [](Config& c) {
             c.appRules = {{"com.example.Alpha", AppRule::leave}, {"com.example.Beta", AppRule::slow}};
         }},
        {"an agent changed by hand beside one added in force, by its name",
         [](Config& c) { c.customAgents.push_back({"helper", {"helper"}, 0.5}); },
         [](Json& s) { s["customAgents"][0]["executables"].push_back("bot2"); },
         [](Config& c) { c.customAgents = {{"bot", {"bot", "bot2"}, std::nullopt}, {"helper", {"helper"}, 0.5}}; }},
        {"an order changed by hand", none, [](Json& s) { s["watchedApps"] = {delta.toJson(), alpha.toJson()}; },
         [](Config& c) { c.watchedApps = {delta, alpha}; }},
        {"an unknown key", none, [](Json& s) { s["colour"] = "blue"; }, none},
    };
    start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        change([&](Config& c) { c = base; });
        ASSERT_EQ(stored(), base);
        Config expected = base;
        row.expected(expected);
        {
            // While a folder stands where config.json's temporary file goes, its saves fail.
            const fs::path temporary = Config::file().string() + ".tmp" + std::to_string(::getpid());
            fs::create_directory(temporary);
            change(row.inForce);
            handEdit(row.edit);
            loop.runReady();
            EXPECT_EQ(inForce, expected);
            fs::remove(temporary);
        }
        tick();
        EXPECT_EQ(store->unsaved.get(), std::nullopt);
        EXPECT_EQ(stored(), expected);
    }
    EXPECT_TRUE(notes.empty());
}

// A save that fails leaves the change in force and says why, safety.json's record first; each retry saves again, and
// the first that works clears the warning.
TEST_F(SettingsStoreTest, ASaveThatFailsLeavesTheChangeInForceUntilARetryWorks)
{
    const fs::path temporary = Config::file().string() + ".tmp" + std::to_string(::getpid());
    std::unique_ptr<testing::SmallDisk> disk;
    struct Row {
        const char* what;
        std::function<bool()> fail;
        std::function<void()> mend;
        std::string reason;
    };
    const Row rows[] = {
        {"a folder where the temporary file goes", [&] { return fs::create_directory(temporary); },
         [&] { fs::remove(temporary); }, "Is a directory"},
        {"a folder where safety.json goes",
         [&] {
             return fs::remove(StateFiles::file("safety.json"))
                 && fs::create_directory(StateFiles::file("safety.json"));
         },
         [&] { fs::remove(StateFiles::file("safety.json")); }, "Is a directory"},
        {"a full disk",
         [&] {
             disk = std::make_unique<testing::SmallDisk>(StateFiles::dir());
             if (!disk->mounted())
                 return false;
             take(store->save(inForce, true));
             disk->fill();
             return true;
         },
         [&] { disk->free(); }, "No space left on device"},
    };
    start();
    int floor = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.fail()) {
            EXPECT_NE(::geteuid(), 0U) << "could not be set up";
            continue;
        }
        const std::string before = readText(Config::file());
        change([&](Config& c) { c.batteryFloor = ++floor; });
        EXPECT_EQ(inForce.batteryFloor, floor);
        EXPECT_EQ(store->unsaved.get(), unsavedBecause(row.reason));
        tick();
        EXPECT_EQ(store->unsaved.get(), unsavedBecause(row.reason)) << "tried again";
        EXPECT_EQ(readText(Config::file()), before);

        row.mend();
        tick();
        EXPECT_EQ(store->unsaved.get(), std::nullopt);
        EXPECT_EQ(stored(), inForce);
        EXPECT_EQ(Safety::load(), Safety::of(inForce));
    }
    EXPECT_TRUE(notes.empty());
}

// A hand edit that lands after a change was made and before its save is taken in and saved with the change. The
// person's change comes later than an edit not taken in yet, and a safety setting the person loosened stays loosened
// beside the edit.
TEST_F(SettingsStoreTest, AHandEditBeforeASaveIsTakenInAndSaved)
{
    start();
    Config next = inForce;
    next.preset = Preset::speed;
    take(store->change(inForce, next));
    handEdit([](Json& s) { s["quietMinutes"] = 20; });
    take(store->save(inForce, false));
    Config expected;
    expected.preset = Preset::speed;
    expected.quietMinutes = 20;
    EXPECT_EQ(inForce, expected);
    EXPECT_EQ(stored(), expected);

    handEdit([](Json& s) {
        s["quietMinutes"] = 45;
        s["showInDock"] = true;
    });
    change([](Config& c) {
        c.quietMinutes = 35;
        c.heatGuard = false;
    });
    expected.quietMinutes = 35;
    expected.showInDock = true;
    expected.heatGuard = false;
    EXPECT_EQ(inForce, expected) << "the change is the later";
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(Safety::load(), Safety::of(expected));
    EXPECT_TRUE(notes.empty());
}

} // namespace
} // namespace quorvello
