#include "platform/SettingsStore.h"

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"
#include "support/Printers.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
        store = std::make_unique<SettingsStore>(
            loop, changes, [this] { look(); },
            [this](std::string_view text, const fs::path& target, mode_t mode, const auto& proceed, const auto& keep) {
                const auto once = [](std::function<void()>& act) {
                    if (auto acting = std::exchange(act, {}))
                        acting();
                };
                once(meanwhile);
                return StateFiles::writeDurably(
                    text, target, mode,
                    [&] {
                        const bool going = proceed();
                        once(atTheExchange);
                        return going;
                    },
                    [&](const std::optional<std::string>& replaced) {
                        once(whileExchanged);
                        return keep(replaced);
                    });
            });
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

    // config.json holding `text`, as a person leaves a file.
    static void put(const std::string& text)
    {
        fs::remove_all(Config::file());
        writeText(Config::file(), text, fs::perms(0600));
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
        std::error_code error;
        const auto status = fs::status(Config::file(), error);
        if (fs::is_fifo(status))
            return "a named pipe";
        if (fs::is_directory(status))
            return "a folder";
        if (fs::is_symlink(fs::symlink_status(Config::file(), error)) && !fs::exists(status))
            return "a link to no file";
        return fs::exists(status) ? readText(Config::file()) : "no file";
    }
    Time now() const { return wall.now(); }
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

    // The wall clock, which names the copies kept aside: it stays where it is set, while the loop's own time, on which
    // the store counts how long a text has stood, moves on.
    struct WallClock final : Clock {
        Time at = fromUnixSeconds(1'700'000'000);
        Time now() const override { return at; }
    };

    TempHome home;
    VirtualLoop loop{fromUnixSeconds(1'700'000'000)};
    WallClock wall;
    ScopedHost host{{.clock = &wall}};
    ChangeNotice changes{loop};
    Config inForce;
    std::vector<Note> notes;
    // Done once as a save writes config.json, as a hand edit or a writer's piece that lands then: between its look at
    // config.json and its check that config.json has not moved since; between that check and the exchange of names;
    // while the names are exchanged, before the save puts back a text it is not to replace.
    std::function<void()> meanwhile;
    std::function<void()> atTheExchange;
    std::function<void()> whileExchanged;
    std::unique_ptr<SettingsStore> store;
};

// What config.json is found to be when an operation looks at it, and what the operation then does: the settings in
// force, config.json's text, the warning, the notes and safety.json's record. Each case starts from the person's
// settings, saved; some go on with what follows (the writer done, the file mended, a tick). The tests below are the
// columns of the table of what each operation does with config.json as found (docs/decisions.md, "The settings
// files"), their cases its rows.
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
    // safety.json's record once the case acted; nothing: the person's, as it was.
    std::optional<Safety> record = std::nullopt;
};

const auto none = [](Config&) {};
const auto defaults = [](Config& s) { s = Config(); };
// A record looser than the defaults, as the person may set it in the app.
const Safety loose{.heatGuard = false, .batteryFloor = 5, .onlyOnPower = false};

class SettingsFileStates : public SettingsStoreTest {
protected:
    // Each case from the person's settings, saved and in force; the safety record is theirs.
    void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fs::permissions(StateFiles::dir(), fs::perms(0700));
            for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
                fs::remove_all(entry.path());
            fs::remove_all(dotfiles.parent_path());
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
            EXPECT_EQ(Safety::load(), c.record.value_or(Safety::of(saved()))) << "the safety record";
            notes.clear();
            c.then();
        }
    }
    // The rows of the table.
    static void missing() { fs::remove(Config::file()); }
    static void cannotBeRead() { writeText(Config::file(), tooLarge); }
    static void noFile() { fs::remove(Config::file()), fs::create_directory(Config::file()); }
    static void beingWritten() { put(""); }
    // A text without JSON that the store has seen stay so for longer than a writer takes.
    void broken()
    {
        put(R"({"mode": )");
        look();
        loop.advance(SettingsStore::settling);
    }
    // config.json a link to the person's file in a folder of dotfiles, holding what config.json held, 0644.
    void linked() const
    {
        writeText(dotfiles, readText(Config::file()), fs::perms(0644));
        fs::remove(Config::file());
        fs::create_symlink(dotfiles, Config::file());
    }
    // The same link where others may make names beside it: not followed.
    void linkedWhereOthersWrite() const
    {
        linked();
        fs::permissions(StateFiles::dir(), fs::perms(0777));
    }
    static void linkLoop() { fs::remove(Config::file()), fs::create_symlink(Config::file(), Config::file()); }

    void set20() { change(quiet20); }
    static void quiet20(Config& s) { s.quietMinutes = 20; }
    // The person's settings with that change, as config.json holds them.
    static std::string withQuiet20()
    {
        Config settings = saved();
        quiet20(settings);
        return textOf(settings);
    }
    // A new store's reading at a start.
    void load() { inForce = std::make_unique<SettingsStore>(loop, changes, [] {})->load(); }

    const fs::path dotfiles = home.path() / "dotfiles" / "quorvello.json";
};

TEST_F(SettingsFileStates, LoadAtAStartReadsOnlyAJsonObject)
{
    const auto load = [&] { SettingsFileStates::load(); };
    run({
        {"missing: the defaults", missing, load, defaults},
        {"cannot be read: the defaults", cannotBeRead, load, defaults},
        {"no file: the defaults", noFile, load, defaults},
        {"being written: the defaults", [&] { beingWritten(); }, load, defaults},
        {"broken: the defaults", [&] { broken(); }, load, defaults},
        {"read: its settings, a missing key at its default", [&] { put(R"({"mode": "on", "quietMinutes": 9})"); },
         load, [](Config& s) { s = Config(), s.mode = Mode::on, s.quietMinutes = 9; }},
        {"a link to a file of the person's: that file's", [&] { linked(); }, load, none},
        {"a link where others may make names: not followed", [&] { linkedWhereOthersWrite(); }, load, defaults},
        {"a link in a loop: no file", linkLoop, load, defaults},
    });
}

// A start with config.json in each state. The safety record takes only what the person chose: the settings of a text
// read whole, or, at the very first start, the defaults written in place of none.
TEST_F(SettingsFileStates, SettleAtAnActiveStartWritesOnlyWhatItMay)
{
    Config partial;
    partial.mode = Mode::on;
    const fs::path keptAs = StateFiles::file("config.broken-1700000000.json");
    // A start, and a tick once it has seen config.json stand as it found it for longer than a writer takes.
    const auto startAndStand = [&] {
        start();
        EXPECT_EQ(disk(), "[1, 2]") << "left to its writer";
        loop.advance(SettingsStore::settling);
        tick();
    };
    const auto withLooseRecord = [](const std::function<void()>& state) {
        return [state] {
            ASSERT_TRUE(loose.save());
            state();
        };
    };
    run({
        {"missing: the defaults, written", missing, [&] { start(); }, defaults, textOf(Config())},
        {"missing, with a record looser than the defaults: the defaults, written and recorded",
         withLooseRecord(missing), [&] { start(); }, defaults, textOf(Config())},
        {"missing, and none can be written: warned of, and written at a tick once it can be",
         [] {
             missing();
             fs::create_directory(Config::file().string() + ".tmp" + std::to_string(::getpid()));
         },
         [&] { start(); }, defaults, {},
         unsavedBecause(Config::file().string() + ".tmp" + std::to_string(::getpid()) + ": Is a directory"), {},
         [&] {
             fs::remove(Config::file().string() + ".tmp" + std::to_string(::getpid()));
             tick();
             EXPECT_EQ(stored(), Config());
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
         }},
        {"cannot be read: the defaults, held to a stricter record, the file left as it is and told; once it reads, "
         "its settings, with a change made meanwhile laid over them",
         [] {
             cannotBeRead();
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
             change([](Config& s) { s.quietMinutes = 20; });
             EXPECT_EQ(store->unsaved.get(), unsavedBecause("your config.json can't be read (File too large)"));
             EXPECT_EQ(readText(Config::file()), tooLarge);
             Config file = saved();
             file.batteryFloor = 30;
             Config expected = file;
             expected.quietMinutes = 20;
             thenHolds(file, expected);
         },
         Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false}},
        {"no file: warned of, the record as it was; written at a tick once it can be", withLooseRecord(noFile),
         [&] { start(); }, defaults, {}, unsavedBecause(Config::file().string() + ": Is a directory"), {},
         [&] {
             fs::remove(Config::file());
             tick();
             EXPECT_EQ(stored(), inForce);
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
             EXPECT_EQ(Safety::load(), loose);
         },
         loose},
        {"being written: left to its writer, the record as it was; once whole, its settings, in force and recorded",
         withLooseRecord([&] { beingWritten(); }), [&] { start(); }, defaults, {}, {}, {},
         [&] {
             put(R"({"heatGuard": false, "batteryFloor": 5})");
             tick();
             EXPECT_EQ(inForce, Config::decode(R"({"heatGuard": false, "batteryFloor": 5})"));
             EXPECT_EQ(Safety::load(), loose);
             EXPECT_FALSE(fs::exists(keptAs));
         },
         loose},
        {"broken: left to its writer, as the start sees it first; once it has stood so, at a tick, kept aside, the "
         "defaults written, the person told",
         [&] { put("[1, 2]"); }, startAndStand, defaults, textOf(Config()), {},
         {{"Settings file couldn't be read",
           "Quorvello is using its defaults. Your file was kept as config.broken-1700000000.json."}},
         [&] { fs::remove(keptAs); }},
        {"broken, and it cannot be kept aside: warned of, and kept at a tick once it can be",
         [&] { put("[1, 2]"), fs::create_directory(keptAs); }, startAndStand, defaults, {},
         unsavedBecause("your config.json isn't valid JSON and couldn't be kept aside"), {},
         [&] {
             fs::remove(keptAs);
             tick();
             EXPECT_EQ(readText(keptAs), "[1, 2]");
             EXPECT_EQ(stored(), Config());
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
             fs::remove(keptAs);
         }},
        {"read, lacking keys: their defaults, the file left as it is", [&] { put(R"({"mode": "on"})"); },
         [&] { start(); }, [&](Config& s) { s = partial; }},
        {"read, a safety setting looser than the record: put back, written and told",
         [&] { put(R"({"mode": "on", "heatGuard": false})"); }, [&] { start(); }, [&](Config& s) { s = partial; },
         textOf(partial), {},
         {{"Settings file change ignored",
           "Safety settings can only be loosened in Quorvello itself: the heat guard stays on."}}},
        {"read, a safety setting stricter than the record: recorded", [&] { put(R"({"batteryFloor": 40})"); },
         [&] { start(); }, [](Config& s) { s = Config(), s.batteryFloor = 40; }, {}, {}, {}, [] {},
         Safety{.heatGuard = true, .batteryFloor = 40, .onlyOnPower = false}},
    });
}

// A start that found no whole text held the defaults to a record of floor 30 in memory. The first whole text is held
// to the record as a hand edit is while the app runs: a looser floor is put back, written and told, the rest taken
// in; a stricter floor and only-on-power are in force, on disk and recorded.
TEST_F(SettingsFileStates, TheFirstWholeTextAfterAStartIsHeldToTheRecordAsAnEditIs)
{
    const Safety floor30{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false};
    struct Landing {
        const char* what;
        const char* text;
        std::function<void(Config&)> expected;
        std::vector<Note> notes;
        Safety record;
    };
    const Landing landings[] = {
        {"a looser floor", R"({"batteryFloor": 5, "quietMinutes": 44})",
         [](Config& s) { s.batteryFloor = 30, s.quietMinutes = 44; },
         {{"Settings file change ignored",
           "Safety settings can only be loosened in Quorvello itself: the battery limit stays at 30%."}},
         floor30},
        {"a stricter floor", R"({"batteryFloor": 40, "onlyOnPower": true})",
         [](Config& s) { s.batteryFloor = 40, s.onlyOnPower = true; }, {},
         {.heatGuard = true, .batteryFloor = 40, .onlyOnPower = true}},
    };
    struct Found {
        const char* what;
        std::function<void()> file;
        std::optional<std::string> warning;
    };
    const Found found[] = {
        {"being written", [&] { beingWritten(); }, std::nullopt},
        {"no file, a folder", noFile, unsavedBecause(Config::file().string() + ": Is a directory")},
    };
    std::vector<Case> cases;
    for (const Found& start : found)
        for (const Landing& landing : landings)
            cases.push_back({start.what,
                             [floor30, file = start.file] {
                                 ASSERT_TRUE(floor30.save());
                                 file();
                             },
                             [this] { SettingsStoreTest::start(); },
                             [](Config& s) { s = Config(), s.batteryFloor = 30; },
                             {}, start.warning, {},
                             [this, landing] {
                                 SCOPED_TRACE(landing.what);
                                 put(landing.text);
                                 tick();
                                 Config expected;
                                 landing.expected(expected);
                                 EXPECT_EQ(inForce, expected);
                                 EXPECT_EQ(stored(), expected);
                                 EXPECT_EQ(notes, landing.notes);
                                 EXPECT_EQ(Safety::load(), landing.record);
                                 EXPECT_EQ(store->unsaved.get(), std::nullopt);
                             },
                             floor30});
    run(cases);
}

// A `set quiet_minutes 20` made with config.json in each state.
TEST_F(SettingsFileStates, ChangeThenSaveWritesOnlyOverWhatWasRead)
{
    Config afterWriter = saved();
    afterWriter.checkInMinutes = 30;
    Config both = afterWriter;
    quiet20(both);
    const std::string linkedText = textOf(saved());
    run({
        {"missing: written", missing, [&] { set20(); }, quiet20, withQuiet20()},
        {"cannot be read: never written over; once it reads, the change is laid over it", cannotBeRead,
         [&] { set20(); }, quiet20, {}, unsavedBecause("your config.json can't be read (File too large)"), {},
         [&] {
             tick();
             EXPECT_EQ(readText(Config::file()), tooLarge);
             thenHolds(afterWriter, both);
         }},
        {"no file, a folder: the save fails", noFile, [&] { set20(); }, quiet20, {},
         unsavedBecause(Config::file().string() + ": Is a directory")},
        {"no file, a named pipe: the save fails at once", [] { missing(), ::mkfifo(Config::file().c_str(), 0600); },
         [&] { set20(); }, quiet20, {}, unsavedBecause("your config.json isn't a regular file"), {},
         [&] {
             fs::remove(Config::file());
             tick();
             EXPECT_EQ(stored(), inForce);
             EXPECT_EQ(store->unsaved.get(), std::nullopt);
         }},
        {"being written: left to its writer, and saved with the change once whole", [&] { beingWritten(); },
         [&] { set20(); }, quiet20, {}, {}, {},
         [&] {
             thenHolds(afterWriter, both);
             EXPECT_FALSE(fs::exists(StateFiles::file("config.broken-1700000000.json")));
         }},
        {"broken: kept aside, once, and written over", [&] { broken(); }, [&] { set20(); }, quiet20, withQuiet20(), {},
         {{"Settings file couldn't be read", "Quorvello saved its own settings in its place. Your file was kept as "
                                             "config.broken-1700000000.json."}},
         [] { EXPECT_EQ(readText(StateFiles::file("config.broken-1700000000.json")), R"({"mode": )"); }},
        {"read, the base: written", [] {}, [&] { set20(); }, quiet20, withQuiet20()},
        {"read, an edit not taken in yet: it goes first, the change laid over it",
         [&] { put(R"({"mode": "on", "quietMinutes": 30})"); }, [&] { set20(); },
         [](Config& s) { s.mode = Mode::on, s.quietMinutes = 20; },
         textOf([] {
             Config s = saved();
             s.mode = Mode::on, s.quietMinutes = 20;
             return s;
         }())},
        {"a link to a file of the person's: that file is written with its own mode, the link kept",
         [&] { linked(); }, [&] { set20(); }, quiet20, withQuiet20(), {}, {},
         [&] {
             EXPECT_TRUE(fs::is_symlink(Config::file()));
             EXPECT_EQ(fs::status(dotfiles).permissions(), fs::perms(0644));
             EXPECT_FALSE(fs::exists(dotfiles.string() + ".tmp" + std::to_string(::getpid())));
         }},
        {"a link where others may make names: replaced as a file is, what it names left as it was",
         [&] { linkedWhereOthersWrite(); }, [&] { set20(); }, quiet20, withQuiet20(), {}, {},
         [&] {
             EXPECT_FALSE(fs::is_symlink(Config::file()));
             EXPECT_EQ(readText(dotfiles), linkedText);
             EXPECT_EQ(fs::status(dotfiles).permissions(), fs::perms(0644));
         }},
        {"a link in a loop: replaced as a file is", linkLoop, [&] { set20(); }, quiet20, withQuiet20(), {}, {},
         [] { EXPECT_FALSE(fs::is_symlink(Config::file())); }},
    });
}

TEST_F(SettingsFileStates, LookAfterANoticeARequestOrATickTakesInOnlyAJsonObject)
{
    Config partial = saved();
    partial.mode = Mode::on;
    const auto look = [&] { SettingsStoreTest::look(); };
    run({
        {"missing: nothing", missing, look, none},
        {"cannot be read: nothing", cannotBeRead, look, none},
        {"no file: nothing", noFile, look, none},
        {"being written: nothing", [&] { beingWritten(); }, look, none},
        {"broken: nothing, nor is it written over at a tick", [&] { broken(); },
         [&] {
             look();
             tick();
         },
         none},
        {"read, the base: held to a record made stricter meanwhile, written and told",
         [] { ASSERT_TRUE((Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false}).save()); }, look,
         [](Config& s) { s.batteryFloor = 30; },
         textOf([] {
             Config s = saved();
             s.batteryFloor = 30;
             return s;
         }()),
         {},
         {{"Settings file change ignored",
           "Safety settings can only be loosened in Quorvello itself: the battery limit stays at 30%."}},
         [] {}, Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false}},
        {"read, an edit lacking keys: their values kept in force, and it is written whole at the next tick",
         [&] { put(R"({"mode": "on"})"); }, look, [](Config& s) { s.mode = Mode::on; }, {}, {}, {},
         [&] {
             tick();
             EXPECT_EQ(disk(), textOf(partial));
         }},
        {"read, an edit with null and a value of the wrong type: their defaults",
         [] { handEdit([](Json& s) { s["quietMinutes"] = nullptr, s["sleepWhenDone"] = "no"; }); }, look,
         [](Config& s) { s.quietMinutes = 5, s.sleepWhenDone = true; }, {}, {}, {},
         [&] {
             tick();
             EXPECT_EQ(inForce, stored()) << "a restart reads the same: nothing to write";
             EXPECT_NE(readText(Config::file()).find("\"quietMinutes\": null"), std::string::npos) << "left as it is";
         }},
        {"read, an edit loosening a safety setting: put back at once, written and told",
         [] { handEdit([](Json& s) { s["batteryFloor"] = 5, s["mode"] = "on"; }); }, look,
         [](Config& s) { s.mode = Mode::on; }, textOf(partial), {},
         {{"Settings file change ignored",
           "Safety settings can only be loosened in Quorvello itself: the battery limit stays at 15%."}}},
        {"read, an edit making a safety setting stricter: recorded",
         [] { handEdit([](Json& s) { s["onlyOnPower"] = true; }); }, look, [](Config& s) { s.onlyOnPower = true; },
         {}, {}, {}, [] {}, Safety{.heatGuard = true, .batteryFloor = 15, .onlyOnPower = true}},
        {"a link to a file of the person's: its edit taken in",
         [&] {
             linked();
             Json edited = JsonText::parse(readText(dotfiles)).value();
             edited["mode"] = "on";
             writeText(dotfiles, JsonText::pretty(edited));
         },
         look, [](Config& s) { s.mode = Mode::on; }},
    });
}

// A save that could not be made at a change (config.json was being written) is made at a tick, with config.json in
// each state by then.
TEST_F(SettingsFileStates, RetryAtATickSavesOverWhatItMay)
{
    const auto retrying = [&](const std::function<void()>& state) {
        return [this, state] {
            beingWritten();
            set20();
            state();
        };
    };
    const auto tick = [&] { SettingsStoreTest::tick(); };
    Config edited = saved();
    edited.mode = Mode::on;
    quiet20(edited);
    run({
        {"missing: written", retrying(missing), tick, quiet20, withQuiet20()},
        {"cannot be read: never written over, warned of", retrying(cannotBeRead), tick, quiet20, {},
         unsavedBecause("your config.json can't be read (File too large)")},
        {"no file: warned of", retrying(noFile), tick, quiet20, {},
         unsavedBecause(Config::file().string() + ": Is a directory")},
        {"being written: still left to its writer", retrying([] {}), tick, quiet20},
        {"broken: kept aside and written over, as a save", retrying([&] { broken(); }), tick, quiet20, withQuiet20(),
         {},
         {{"Settings file couldn't be read", "Quorvello saved its own settings in its place. Your file was kept as "
                                             "config.broken-1700000000.json."}}},
        {"read, the base: written", retrying([&] { put(textOf(saved())); }), tick, quiet20, withQuiet20()},
        {"read, an edit: taken in, then written", retrying([&] { put(R"({"mode": "on"})"); }), tick,
         [](Config& s) { s.mode = Mode::on, s.quietMinutes = 20; }, textOf(edited)},
    });
}

// One pass of a save decides from the text it read, the one it wrote and the one its exchange of names displaced. A
// text other than the one read is a change made between the read and the write: an edit, the later change, which
// wins on every key it changed from the text read, beside what the request changed that the edit left alone; or a
// writer's, put back. Either way config.json then holds what the pass wrote, and only the settings so merged stay, in
// force and on disk, through the look that the write's own change notice brings and the ticks after it. A change that
// lands before the save has made sure that config.json has not moved since its look comes to the same: the save
// leaves the file as it is, takes the edit in at the look, and is made at the tick.
TEST_F(SettingsStoreTest, ASavePassDecidesFromTheTextsItReadWroteAndDisplaced)
{
    Config first;
    first.quietMinutes = 20, first.doneChime = false, first.wakeForMinutes = 30, first.checkInMinutes = 30;
    struct Row {
        const char* what;
        // Done between the save's look and its write.
        std::function<void()> edit;
        int quietMinutes;
        std::function<void(Config&)> expected;
        std::optional<Safety> record = std::nullopt;
    };
    const Row rows[] = {
        {"nothing", [] {}, 11, [](Config& s) { s.quietMinutes = 11; }},
        {"config.json removed", [] { fs::remove(Config::file()); }, 11, [](Config& s) { s.quietMinutes = 11; }},
        {"an edit of the same key and others",
         [] { handEdit([](Json& s) { s["quietMinutes"] = 11, s["doneChime"] = true, s["wakeForMinutes"] = 77; }); },
         11, [](Config& s) { s.quietMinutes = 11, s.doneChime = true, s.wakeForMinutes = 77; }},
        {"an edit of the same key to another value, and a stricter safety setting",
         [] { handEdit([](Json& s) { s["quietMinutes"] = 9, s["checkInMinutes"] = 60, s["batteryFloor"] = 30; }); },
         13, [](Config& s) { s.quietMinutes = 9, s.checkInMinutes = 60, s.batteryFloor = 30; },
         Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = false}},
        {"an edit that changed nothing the request did not",
         [] { handEdit([](Json& s) { s["quietMinutes"] = 11; }); }, 11, [](Config& s) { s.quietMinutes = 11; }},
    };
    const std::pair<const char*, std::function<void()>*> moments[] = {
        {"before the save's check", &meanwhile},
        {"at the exchange", &atTheExchange},
    };
    for (const auto& [moment, hook] : moments) {
        SCOPED_TRACE(moment);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            fs::remove(Safety::file());
            put(textOf(first));
            start();
            notes.clear();
            *hook = row.edit;
            Config next = inForce;
            next.quietMinutes = row.quietMinutes;
            take(store->change(inForce, next));
            take(store->save(inForce, false));
            Config expected = first;
            row.expected(expected);
            for (int turn = 0; turn < 3; ++turn) {
                loop.runReady();
                look();
                tick();
                EXPECT_EQ(inForce, expected) << turn;
                EXPECT_EQ(stored(), expected) << turn;
            }
            EXPECT_EQ(Safety::load(), row.record.value_or(Safety::of(first)));
            EXPECT_TRUE(notes.empty()) << notes.front().body;
            EXPECT_EQ(store->unsaved.get(), std::nullopt);
        }

        // A writer at work: its text is left to it, and the change saved once it is done.
        put(textOf(first));
        start();
        *hook = [] { std::ofstream(Config::file(), std::ios::trunc).flush(); };
        change([](Config& s) { s.quietMinutes = 11; });
        EXPECT_EQ(readText(Config::file()), "");
        EXPECT_EQ(inForce.quietMinutes, 11);
        Json written = JsonText::parse(textOf(first)).value();
        written["checkInMinutes"] = 60;
        put(JsonText::pretty(written));
        tick();
        Config expected = first;
        expected.quietMinutes = 11, expected.checkInMinutes = 60;
        EXPECT_EQ(inForce, expected);
        EXPECT_EQ(stored(), expected);
    }
}

// A writer that opens config.json by name for each piece it appends (a script's `>>` per line) has it move under a
// save. The save leaves it to its writer: no piece goes into what the save wrote, only to be taken away by the
// exchange of names back; and it is made at the next tick, once the text is whole.
TEST_F(SettingsStoreTest, AWriterAppendingByNameLosesNoPieceToASave)
{
    start();
    const std::vector<std::string> pieces = {"{\"trackOnly\": [\n", "\"a\",\n", "\"b\",\n", "\"c\"]}\n"};
    std::size_t appended = 0;
    const auto append = [&] {
        const auto mode = appended == 0 ? std::ios::trunc : std::ios::app;
        std::ofstream(Config::file(), mode) << pieces.at(appended);
        ++appended;
    };
    meanwhile = append;
    whileExchanged = append;
    change([](Config& s) { s.quietMinutes = 20; });
    EXPECT_TRUE(whileExchanged) << "the names were exchanged under the writer";
    whileExchanged = {};
    EXPECT_EQ(inForce.quietMinutes, 20);
    EXPECT_EQ(store->unsaved.get(), std::nullopt);
    while (appended < pieces.size())
        append();
    tick();
    Config expected;
    expected.quietMinutes = 20;
    expected.trackOnly = {"a", "b", "c"};
    EXPECT_EQ(inForce, expected);
    EXPECT_EQ(stored(), expected);
}

// A writer empties config.json in place and a save comes. Whatever the emptied file's date (5 s before the wall clock,
// as on a network home whose server's clock runs behind; an hour after it; later than a time point holds) and however
// the wall clock is set meanwhile (an hour back), the save leaves it to its writer until the store has seen it stay
// empty for two seconds of the loop's own time; only then is it kept aside and written over.
TEST_F(SettingsStoreTest, ATextWithoutJsonIsBrokenOnlyOnceTheStoreHasSeenItStandTwoSeconds)
{
    const auto seconds = [](Time t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    struct Row {
        const char* what;
        // The emptied file's date, in seconds since 1970, from the wall clock's time.
        std::function<long long(Time)> dated;
        // How far the wall clock is set once the save has left the file.
        Duration set = {};
    };
    const Row rows[] = {
        {"dated 5 s before the wall clock", [&](Time t) { return seconds(t - std::chrono::seconds(5)); }},
        {"dated an hour after it", [&](Time t) { return seconds(t + std::chrono::hours(1)); }},
        {"dated after 2262-04-11T23:47:16Z", [](Time) { return 13569465600LL; }},
        {"dated now, the wall clock then set an hour back", [&](Time t) { return seconds(t); },
         -std::chrono::hours(1)},
    };
    const Time started = wall.at;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        wall.at = started;
        for (const auto& entry : fs::directory_iterator(StateFiles::dir()))
            fs::remove_all(entry.path());
        put(textOf(saved()));
        start();
        notes.clear();
        std::ofstream(Config::file(), std::ios::trunc).flush();
        if (!testing::dateAt(Config::file(), row.dated(now()))) {
            std::cout << "the file system keeps no such time\n";
            continue;
        }
        change([](Config& s) { s.quietMinutes = 20; });
        wall.at += row.set;
        EXPECT_EQ(readText(Config::file()), "") << "left to its writer";
        EXPECT_EQ(store->unsaved.get(), std::nullopt);
        loop.advance(SettingsStore::settling - std::chrono::milliseconds(1));
        tick();
        EXPECT_EQ(readText(Config::file()), "") << "still";

        loop.advance(std::chrono::milliseconds(1));
        tick();
        Config expected = saved();
        expected.quietMinutes = 20;
        EXPECT_EQ(stored(), expected);
        const std::string keptAs = "config.broken-" + std::to_string(seconds(now())) + ".json";
        EXPECT_TRUE(fs::is_regular_file(StateFiles::file(keptAs)) && fs::is_empty(StateFiles::file(keptAs)));
        EXPECT_EQ(notes, (std::vector<Note>{{"Settings file couldn't be read",
                                             "Quorvello saved its own settings in its place. Your file was kept as "
                                                 + keptAs + "."}}));
    }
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
         [&] { fs::remove(temporary); }, temporary.string() + ": Is a directory"},
        {"a folder where safety.json goes",
         [&] { return fs::remove(Safety::file()) && fs::create_directory(Safety::file()); },
         [&] { fs::remove(Safety::file()); }, Safety::file().string() + ": Is a directory"},
        {"a full disk",
         [&] {
             disk = std::make_unique<testing::SmallDisk>(StateFiles::dir());
             if (!disk->mounted())
                 return false;
             take(store->save(inForce, true));
             disk->fill();
             return true;
         },
         [&] { disk->free(); }, Safety::file().string() + ": No space left on device"},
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
