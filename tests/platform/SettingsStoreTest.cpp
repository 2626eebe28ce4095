#include "platform/SettingsStore.h"

#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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

struct Note {
    std::string title;
    std::string body;
    bool operator==(const Note&) const = default;
};

std::optional<std::string> unsavedBecause(const std::string& reason)
{
    return "Couldn't save the settings: " + reason + ". The change holds until Quorvello quits.";
}

const WatchedApp alpha{"/Applications/Alpha.app", "Alpha"};
const WatchedApp beta{"/Applications/Beta.app", "Beta"};
const WatchedApp gamma{"/Applications/Gamma.app", "Gamma"};
const WatchedApp delta{"/Applications/Delta.app", "Delta"};

// The store of the settings that `inForce` holds, as an engine owns it: a hand edit taken in replaces them, and
// notes are kept.
class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStoreTest() { restart(); }

    // A new store, before its start-up.
    void restart()
    {
        store = std::make_unique<SettingsStore>(
            loop, changes,
            SettingsStore::Owner{.inForce = [this]() -> const Config& { return inForce; },
                                 .takeIn =
                                     [this](Config edited) {
                                         inForce = std::move(edited);
                                         if (onTakeIn)
                                             std::exchange(onTakeIn, {})();
                                     },
                                 .note = [this](const std::string& title,
                                                const std::string& body) { notes.push_back({title, body}); }});
    }
    // An active start-up with config.json as it is.
    void start() { inForce = store->settle(store->load()); }
    // A change made as the engine makes it: laid over a hand edit not taken in yet, in force at once, then saved.
    void change(const std::function<void(Config&)>& edit)
    {
        Config next = inForce;
        edit(next);
        next = store->change(inForce, next);
        if (next == inForce)
            return;
        const bool safety = Safety::of(next) != Safety::of(inForce);
        inForce = std::move(next);
        store->save(safety);
    }
    // config.json edited by hand and put in place by a rename, as editors and tools do; the watcher has not seen it
    // yet.
    static void handEdit(const std::function<void(Json&)>& edit)
    {
        Json settings = JsonText::parse(readText(Config::file())).value();
        edit(settings);
        const fs::path edited = Config::file().string() + ".edited";
        writeText(edited, JsonText::pretty(settings));
        fs::rename(edited, Config::file());
    }
    static std::optional<Config> stored() { return Config::decode(readText(Config::file())); }

    TempHome home;
    VirtualLoop loop{fromUnixSeconds(1'700'000'000)};
    ScopedHost host{{.clock = &loop}};
    ChangeNotice changes{loop};
    Config inForce;
    std::vector<Note> notes;
    // Runs once, as the next hand edit is taken in.
    std::function<void()> onTakeIn;
    std::unique_ptr<SettingsStore> store;
};

// While a folder stands where config.json's temporary file goes, its saves fail.
class SavesFail {
public:
    SavesFail() { fs::create_directory(folder_); }
    ~SavesFail() { fs::remove(folder_); }

private:
    fs::path folder_ = Config::file().string() + ".tmp" + std::to_string(::getpid());
};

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
    const auto none = [](auto&) {};
    struct Row {
        const char* what;
        std::function<void(Config&)> inForce;
        std::function<void(Json&)> edit;
        std::function<void(Config&)> expected;
    };
    const Row rows[] = {
        {"keys deleted take their defaults", none,
         [](Json& s) {
             for (const char* key : {"quietMinutes", "watchedApps", "mode", "preset"})
                 s.erase(key);
         },
         [](Config& c) {
             c.quietMinutes = 5;
             c.watchedApps.clear();
             c.mode = Mode::auto_;
             c.preset = Preset::balanced;
         }},
        {"null and a mistyped value as a deleted key", none,
         [](Json& s) {
             s["quietMinutes"] = nullptr;
             s["preset"] = 3;
         },
         [](Config& c) {
             c.quietMinutes = 5;
             c.preset = Preset::balanced;
         }},
        {"a key deleted beside a change in force", [](Config& c) { c.chimeSound = "Ping"; },
         [](Json& s) { s.erase("quietMinutes"); },
         [](Config& c) {
             c.chimeSound = "Ping";
             c.quietMinutes = 5;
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
        {"a list deleted by hand beside an element added in force", [](Config& c) { c.watchedApps.push_back(beta); },
         [](Json& s) { s.erase("watchedApps"); }, [](Config& c) { c.watchedApps = {beta}; }},
        {"rules by bundle id", [](Config& c) { c.appRules["com.example.Beta"] = AppRule::slow; },
         [](Json& s) {
             s["appRules"]["com.example.Alpha"] = "leave";
             s["appRules"].erase("com.example.Delta");
         },
         [](Config& c) {
             c.appRules = {{"com.example.Alpha", AppRule::leave}, {"com.example.Beta", AppRule::slow}};
         }},
        {"an agent changed by hand beside one added in force",
         [](Config& c) { c.customAgents.push_back({"helper", {"helper"}, 0.5}); },
         [](Json& s) { s["customAgents"][0]["executables"].push_back("bot2"); },
         [](Config& c) { c.customAgents = {{"helper", {"helper"}, 0.5}, {"bot", {"bot", "bot2"}, std::nullopt}}; }},
        {"an order changed by hand", none, [](Json& s) { s["watchedApps"] = {delta.toJson(), alpha.toJson()}; },
         [](Config& c) { c.watchedApps = {delta, alpha}; }},
        {"an unknown key", none, [](Json& s) { s["colour"] = "blue"; }, none},
    };
    start();
    for (const auto& row : rows) {
        change([&](Config& c) { c = base; });
        ASSERT_EQ(stored(), base) << row.what;
        Config expected = base;
        row.expected(expected);
        {
            const SavesFail failing;
            change(row.inForce);
            handEdit(row.edit);
            loop.runReady();
            EXPECT_EQ(inForce, expected) << row.what;
        }
        store->retry();
        EXPECT_EQ(store->unsaved.get(), std::nullopt) << row.what;
        EXPECT_EQ(stored(), expected) << row.what;
    }
    EXPECT_TRUE(notes.empty());
}

// A save that fails leaves the change in force and says why, safety.json's record first; each retry saves again, and
// the first that works clears the warning. A text that is no JSON object is kept aside before it is written over.
TEST_F(SettingsStoreTest, ASaveThatFailsLeavesTheChangeInForceUntilARetryWorks)
{
    const fs::path temporary = Config::file().string() + ".tmp" + std::to_string(::getpid());
    const fs::path keptAs = StateFiles::file("config.broken-1700000000.json");
    const std::string broken = "{\"quietMinutes\": ";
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
        {"a folder where config.json goes",
         [&] { return fs::remove(Config::file()) && fs::create_directory(Config::file()); },
         [&] { fs::remove(Config::file()); }, "Is a directory"},
        {"a folder where safety.json goes",
         [&] { return fs::remove(StateFiles::file("safety.json")) && fs::create_directory(StateFiles::file("safety.json")); },
         [&] { fs::remove(StateFiles::file("safety.json")); }, "Is a directory"},
        {"a broken text that cannot be kept aside",
         [&] {
             writeText(Config::file(), broken);
             return fs::create_directory(keptAs);
         },
         [&] { fs::remove(keptAs); }, "your config.json isn't valid JSON and couldn't be kept aside"},
        {"a full disk",
         [&] {
             disk = std::make_unique<testing::SmallDisk>(StateFiles::dir());
             if (!disk->mounted())
                 return false;
             store->save(true);
             disk->fill();
             return true;
         },
         [&] { disk->free(); }, "No space left on device"},
    };
    start();
    int floor = 20;
    for (const auto& row : rows) {
        if (!row.fail()) {
            EXPECT_NE(::geteuid(), 0U) << row.what << " could not be set up";
            continue;
        }
        const std::string before = fs::is_regular_file(Config::file()) ? readText(Config::file()) : "";
        change([&](Config& c) { c.batteryFloor = ++floor; });
        EXPECT_EQ(inForce.batteryFloor, floor) << row.what;
        EXPECT_EQ(store->unsaved.get(), unsavedBecause(row.reason)) << row.what;
        store->retry();
        EXPECT_EQ(store->unsaved.get(), unsavedBecause(row.reason)) << row.what << ", tried again";
        if (fs::is_regular_file(Config::file())) {
            EXPECT_EQ(readText(Config::file()), before) << row.what;
        }

        row.mend();
        store->retry();
        EXPECT_EQ(store->unsaved.get(), std::nullopt) << row.what;
        EXPECT_EQ(stored(), inForce) << row.what;
        EXPECT_EQ(Safety::load(), Safety::of(inForce)) << row.what;
    }
    disk.reset();
    EXPECT_EQ(readText(keptAs), broken);
    EXPECT_EQ(notes, (std::vector<Note>{{"Settings file couldn't be read",
                                         "Quorvello saved its own settings in its place. Your file was kept as "
                                         "config.broken-1700000000.json."}}));
}

// A hand edit that lands after a change was made and before its save, or after the save read config.json and before
// it wrote, is taken in and saved with the change. The person's change comes later than an edit not taken in yet,
// and a safety setting the person loosened stays loosened beside the edit.
TEST_F(SettingsStoreTest, AHandEditBetweenAChangeAndItsSaveIsTakenInAndSaved)
{
    start();
    Config next = inForce;
    next.preset = Preset::speed;
    next = store->change(inForce, next);
    inForce = next;
    handEdit([](Json& s) { s["quietMinutes"] = 20; });
    // The save reads that edit and takes it in; this one lands before its write.
    onTakeIn = [] { handEdit([](Json& s) { s["notifyDone"] = false; }); };
    store->save(false);
    Config expected;
    expected.preset = Preset::speed;
    expected.quietMinutes = 20;
    expected.notifyDone = false;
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

// At start-up a config.json that holds no JSON object is kept aside with its permission bits and replaced with the
// defaults, as a missing one is written; the person is told. Any object is read as it is.
TEST_F(SettingsStoreTest, AtStartUpABrokenFileIsKeptAsideAndReplacedWithTheDefaults)
{
    Config own;
    own.mode = Mode::off;
    struct Row {
        std::optional<std::string> text;
        Config read;
        bool keptAside;
    };
    const Row rows[] = {
        {std::nullopt, Config(), false},  {"{}", Config(), false},       {R"({"mode": 5})", Config(), false},
        {R"({"mode": "off"})", own, false}, {"[1, 2]", Config(), true},  {"", Config(), true},
        {"mode = off", Config(), true},   {R"({"mode": )", Config(), true},
    };
    const fs::path copy = StateFiles::file("config.broken-1700000000.json");
    for (const auto& row : rows) {
        const std::string what = row.text.value_or("no file");
        fs::remove(Config::file());
        notes.clear();
        if (row.text)
            writeText(Config::file(), *row.text, fs::perms(0640));
        restart();
        start();
        EXPECT_EQ(inForce, row.read) << what;
        if (row.keptAside) {
            EXPECT_EQ(readText(copy), *row.text) << what;
            EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0640)) << what;
            EXPECT_EQ(notes, (std::vector<Note>{{"Settings file couldn't be read",
                                                 "Quorvello is using its defaults. Your file was kept as "
                                                 "config.broken-1700000000.json."}}))
                << what;
            fs::remove(copy);
        } else {
            EXPECT_TRUE(notes.empty()) << what;
        }
        EXPECT_EQ(stored(), row.read) << what;
        if (row.text && !row.keptAside) {
            EXPECT_EQ(readText(Config::file()), *row.text) << what << ": left as it is";
        }
    }
}

} // namespace
} // namespace quorvello
