#include "engine/EngineTest.h"

#include "core/Files.h"
#include "engine/SettingsChange.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Safety.h"
#include "platform/StateFiles.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::EngineMachineTest;
using testing::EngineTest;
using testing::onBattery;
using testing::readText;
using testing::withMode;
using testing::writeText;

using namespace std::chrono_literals;

const std::string opening = "Safety settings can only be loosened in Quorvello itself: ";

std::filesystem::path configFile()
{
    return Config::file();
}

std::filesystem::path safetyFile()
{
    return StateFiles::file("safety.json");
}

std::optional<Config> stored()
{
    const auto text = Files::read(configFile());
    return text ? Config::decode(*text) : std::nullopt;
}

// Which settings bring about what, one changed field at a time, for a held lid-closed session.
TEST(SettingsChangeTest, EachSettingBringsAboutItsOwnWork)
{
    using Session = SettingsChange::Session;
    struct Row {
        const char* field;
        std::function<void(Config&)> change;
        SettingsChange expected;
    };
    const Row rows[] = {
        {"quietMinutes", [](Config& c) { c.quietMinutes = 20; }, {}},
        {"mode", [](Config& c) { c.mode = Mode::on; }, {}},
        {"heatGuard", [](Config& c) { c.heatGuard = false; }, {.safety = true}},
        {"batteryFloor", [](Config& c) { c.batteryFloor = 30; }, {.safety = true}},
        {"onlyOnPower", [](Config& c) { c.onlyOnPower = true; }, {.safety = true}},
        {"watchedApps", [](Config& c) { c.watchedApps.push_back({"/Applications/Xcode.app", "Xcode"}); },
         {.watchLists = true}},
        {"customAgents", [](Config& c) { c.customAgents.push_back({"bot", {"bot"}, std::nullopt}); },
         {.watchLists = true}},
        {"countRequests", [](Config& c) { c.countRequests = false; }, {.watchLists = true}},
        {"lockOnClose", [](Config& c) { c.lockOnClose = true; }, {.screenHandling = true}},
        {"screenOffNoLock", [](Config& c) { c.screenOffNoLock = true; }, {.screenOff = true}},
        {"both screen settings", [](Config& c) { c.lockOnClose = c.screenOffNoLock = true; },
         {.screenHandling = true}},
        {"preset", [](Config& c) { c.preset = Preset::longest; }, {.closedSavings = true}},
        {"appRules", [](Config& c) { c.appRules["com.example.Mail"] = AppRule::pause; }, {.closedSavings = true}},
        {"lowPowerWhileClosed", [](Config& c) { c.lowPowerWhileClosed = false; }, {.closedSavings = true}},
        {"pauseSimulators", [](Config& c) { c.pauseSimulators = false; }, {.closedSavings = true}},
        {"pauseBackgroundAudio", [](Config& c) { c.pauseBackgroundAudio = false; }, {.closedSavings = true}},
        {"shutDownSimulators", [](Config& c) { c.shutDownSimulators = true; }, {.closedSavings = true}},
        {"pauseTimeMachine", [](Config& c) { c.pauseTimeMachine = true; }, {.closedSavings = true}},
    };
    const Session heldClosed{.lidClosed = true, .holding = true};
    for (const auto& row : rows) {
        Config after;
        row.change(after);
        EXPECT_EQ(SettingsChange::between(Config(), after, heldClosed), row.expected) << row.field;
    }

    Config screenOn;
    screenOn.screenOffNoLock = true;
    Config locking = screenOn;
    locking.lockOnClose = true;
    EXPECT_EQ(SettingsChange::between(screenOn, Config(), heldClosed), SettingsChange{.screenOff = false});
    EXPECT_EQ(SettingsChange::between(locking, Config(), heldClosed), SettingsChange{.screenHandling = true});
    EXPECT_EQ(SettingsChange::between(locking, screenOn, heldClosed), SettingsChange{.screenHandling = true});
    Config lockingOnly;
    lockingOnly.lockOnClose = true;
    EXPECT_EQ(SettingsChange::between(locking, lockingOnly, heldClosed), SettingsChange{})
        << "the screen is not switched while locking on close";

    Config everything;
    everything.lockOnClose = true;
    everything.preset = Preset::longest;
    everything.countRequests = false;
    const SettingsChange onlyTheLists{.watchLists = true};
    EXPECT_EQ(SettingsChange::between(Config(), everything, {.lidClosed = true}), onlyTheLists) << "not held";
    EXPECT_EQ(SettingsChange::between(Config(), everything, {.holding = true}), onlyTheLists) << "lid open";
    EXPECT_EQ(SettingsChange::between(Config(), everything, {.lidClosed = true, .holding = true, .passive = true}),
              onlyTheLists);
    EXPECT_EQ(SettingsChange::between(Config(), everything,
                                      {.lidClosed = true, .holding = true, .powerTestRunning = true}),
              (SettingsChange{.watchLists = true, .screenHandling = true}))
        << "no savings applied again during a power test";
}

TEST_F(EngineMachineTest, EqualSettingsChangeNothingAndUnsavedOnesWriteNothing)
{
    auto engine = active();
    engine->apply(withMode(Mode::on), true);
    ASSERT_TRUE(engine->wantsHold.get());

    std::filesystem::remove(configFile());
    std::filesystem::remove(safetyFile());
    engine->wantsHold = false;
    engine->apply(engine->config.get(), true);
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_FALSE(std::filesystem::exists(safetyFile()));
    EXPECT_FALSE(engine->wantsHold.get()) << "no decision";

    Config looser = withMode(Mode::on);
    looser.heatGuard = false;
    looser.batteryFloor = 5;
    engine->apply(looser, false);
    EXPECT_EQ(engine->config.get(), looser);
    EXPECT_TRUE(engine->wantsHold.get()) << "decided";
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_FALSE(std::filesystem::exists(safetyFile()));

    auto passive = start(true);
    passive->apply(looser, true);
    EXPECT_EQ(passive->config.get(), looser);
    EXPECT_FALSE(std::filesystem::exists(configFile())) << "a passive engine never writes";
    EXPECT_FALSE(std::filesystem::exists(safetyFile()));
}

std::string unsavedBecause(const std::string& reason)
{
    return "Couldn't save the settings: " + reason + ". The change holds until Quorvello quits.";
}

// A change that config.json cannot take is in force at once, whatever made it, and warned of; every tick saves the
// settings again, and the warning goes once they are on disk.
TEST_F(EngineMachineTest, AChangeThatCannotBeSavedIsInForceAndSavedOnceItCanBe)
{
    auto engine = active();
    engine->stayAwake(std::nullopt);
    ASSERT_TRUE(engine->holding.get());
    std::filesystem::remove(configFile());
    std::filesystem::create_directories(configFile() / "in the way");
    const std::string why = unsavedBecause(configFile().string() + ": Is a directory");

    engine->sleepNow();
    EXPECT_EQ(engine->config->mode, Mode::auto_);
    EXPECT_FALSE(engine->holding.get()) << "the Mac may sleep at once";
    EXPECT_EQ(engine->settingsStore.unsaved.get(), why);
    engine->setQuietMinutes(20);
    engine->addWatched({"/Applications/Xcode.app", "Xcode"});
    EXPECT_EQ(engine->quietMinutes(), 20);
    EXPECT_EQ(engine->config->watchedApps.size(), 1U);
    ticks(3);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), why) << "still no room for it";

    std::filesystem::remove_all(configFile());
    ticks(1);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), std::nullopt);
    EXPECT_EQ(stored(), engine->config.get());
    EXPECT_EQ(stored()->mode, Mode::auto_);
}

// While a change waits to be saved, config.json as the engine last wrote it is older than the settings in force: a
// look at it (the tick's, the watcher's) never takes the change back. A hand edit made meanwhile is taken in before
// the next save, also before the watcher has seen it.
TEST_F(EngineMachineTest, AFileOlderThanTheSettingsInForceNeverTakesBackAChangeToBeSaved)
{
    auto engine = active();
    ticks(5);
    engine->setQuietMinutes(20);
    const auto inTheWay = StateFiles::file("config.json.tmp" + std::to_string(::getpid()));
    std::filesystem::create_directory(inTheWay);
    engine->setQuietMinutes(30);
    ASSERT_TRUE(engine->settingsStore.unsaved->has_value());
    ticks(10);
    EXPECT_EQ(engine->quietMinutes(), 30) << "not the file's 20";

    engine->settingsStore.watcher.reset();
    Config edited = *stored();
    edited.quietMinutes = 45;
    writeText(configFile(), *edited.encoded());
    ticks(1);
    EXPECT_EQ(engine->quietMinutes(), 45);
    std::filesystem::remove(inTheWay);
    ticks(1);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), std::nullopt);
    EXPECT_EQ(stored()->quietMinutes, 45);
}

// While the settings in force wait to be saved, a hand edit changes the keys it changed: the person's change to
// another key stays in force beside it (a loosened safety setting that safety.json could not take too, without a
// note), and both are saved once saving works. Where both changed one key, the later stands; an edit that makes the
// file hold the settings in force leaves nothing to save.
TEST_F(EngineMachineTest, AHandEditWhileASaveWaitsChangesOnlyTheKeysItChanged)
{
    auto engine = active();
    std::vector<Engine::Note> noted;
    engine->onNote = [&](const std::string& title, const std::string& body) { noted.push_back({title, body}); };
    const auto handEdit = [&](const char* key, Json value) {
        Json text = JsonText::parse(readText(configFile())).value_or(Json::object());
        text[key] = std::move(value);
        writeText(configFile(), JsonText::pretty(text));
        loop.runReady();
    };
    // Folders where the temporary files of config.json and safety.json go: both stay as they are, and readable.
    const std::vector<std::filesystem::path> inTheWay{
        StateFiles::file("config.json.tmp" + std::to_string(::getpid())),
        StateFiles::file("safety.json.tmp" + std::to_string(::getpid()))};
    struct Row {
        const char* what;
        std::function<void()> first;
        std::function<void()> then;
        std::function<void(Config&)> expect;
        bool unsaved = true;
    };
    const Row rows[] = {
        {"another key", [&] { engine->setPreset(Preset::speed); }, [&] { handEdit("quietMinutes", 20); },
         [](Config& c) {
             c.preset = Preset::speed;
             c.quietMinutes = 20;
         }},
        {"off from Always", [&] { engine->apply(withMode(Mode::off), true); }, [&] { handEdit("chimeSound", "Ping"); },
         [](Config& c) {
             c.mode = Mode::off;
             c.chimeSound = "Ping";
         }},
        {"a watched app, and a stricter floor",
         [&] { engine->addWatched({"/Applications/Xcode.app", "Xcode"}); }, [&] { handEdit("batteryFloor", 30); },
         [](Config& c) {
             c.watchedApps = {{"/Applications/Xcode.app", "Xcode"}};
             c.batteryFloor = 30;
         }},
        {"a loosened safety setting", [&] { engine->setHeatGuard(false); }, [&] { handEdit("quietMinutes", 25); },
         [](Config& c) {
             c.heatGuard = false;
             c.quietMinutes = 25;
         }},
        {"one key, edited later", [&] { engine->setQuietMinutes(30); }, [&] { handEdit("quietMinutes", 45); },
         [](Config& c) { c.quietMinutes = 45; }, false},
        {"one key, changed later", [&] { handEdit("quietMinutes", 45); }, [&] { engine->setQuietMinutes(30); },
         [](Config& c) { c.quietMinutes = 30; }},
    };
    for (const auto& row : rows) {
        Config start = withMode(Mode::on);
        engine->apply(start, true);
        ASSERT_EQ(stored(), start) << row.what;
        for (const auto& folder : inTheWay)
            std::filesystem::create_directory(folder);

        row.first();
        row.then();
        Config expected = start;
        row.expect(expected);
        EXPECT_EQ(engine->config.get(), expected) << row.what;
        ticks(3);
        EXPECT_EQ(engine->config.get(), expected) << row.what << ", ticks later";
        EXPECT_EQ(engine->settingsStore.unsaved->has_value(), row.unsaved) << row.what;

        for (const auto& folder : inTheWay)
            std::filesystem::remove(folder);
        ticks(1);
        EXPECT_EQ(engine->settingsStore.unsaved.get(), std::nullopt) << row.what;
        EXPECT_EQ(engine->config.get(), expected) << row.what;
        EXPECT_EQ(stored(), expected) << row.what;
        EXPECT_EQ(Safety::load(), Safety::of(expected)) << row.what;
    }
    EXPECT_TRUE(noted.empty());
}

// While saves fail, a hand edit gone wrong is kept aside once, however often the ticks save again, and the person is
// told that nothing took its place; another such text is kept too. Once saving works the settings replace it.
TEST_F(EngineMachineTest, ABrokenHandEditIsKeptAsideOnceWhileSavesFail)
{
    auto engine = active();
    std::vector<Engine::Note> noted;
    engine->onNote = [&](const std::string& title, const std::string& body) { noted.push_back({title, body}); };
    const auto inTheWay = StateFiles::file("config.json.tmp" + std::to_string(::getpid()));
    std::filesystem::create_directory(inTheWay);
    engine->setQuietMinutes(20);
    ASSERT_TRUE(engine->settingsStore.unsaved->has_value());
    const auto kept = [] {
        std::map<std::string, std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(StateFiles::dir()))
            if (const auto name = entry.path().filename().string(); name.starts_with("config.broken-"))
                copies[name] = readText(entry.path());
        return copies;
    };
    const auto notSaved = [](const std::string& name) {
        return Engine::Note{"Settings file couldn't be read", "Quorvello couldn't save its own settings in its place. "
                                                              "Your file was kept as " + name + "."};
    };

    writeText(configFile(), "{\"quietMinutes\": ");
    ticks(15);
    auto copies = kept();
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(copies.begin()->second, "{\"quietMinutes\": ");
    EXPECT_EQ(noted, std::vector<Engine::Note>{notSaved(copies.begin()->first)});

    writeText(configFile(), "[2]");
    ticks(3);
    copies = kept();
    ASSERT_EQ(copies.size(), 2U);
    EXPECT_EQ(copies.rbegin()->second, "[2]");
    EXPECT_EQ(noted.size(), 2U);
    EXPECT_EQ(noted.back(), notSaved(copies.rbegin()->first));

    std::filesystem::remove(inTheWay);
    ticks(1);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), std::nullopt);
    EXPECT_EQ(stored()->quietMinutes, 20);
    EXPECT_EQ(kept(), copies);
    EXPECT_EQ(noted.size(), 2U) << "nothing more to tell";
}

// safety.json's record goes first: config.json never holds safety settings looser than the record, which the reload
// of the engine's own write would take back. A loosening that could not be recorded stays in force and is saved
// whole later, without a note.
TEST_F(EngineMachineTest, ASafetySettingIsRecordedBeforeConfigJsonHoldsIt)
{
    auto engine = active();
    std::filesystem::remove(safetyFile());
    std::filesystem::create_directories(safetyFile() / "in the way");
    engine->setHeatGuard(false);
    EXPECT_FALSE(engine->heatGuard());
    EXPECT_EQ(engine->settingsStore.unsaved.get(), unsavedBecause(safetyFile().string() + ": Is a directory"));
    EXPECT_TRUE(stored()->heatGuard) << "not written while its record could not be";

    std::filesystem::remove_all(safetyFile());
    ticks(6);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), std::nullopt);
    EXPECT_FALSE(engine->heatGuard()) << "not taken back by a reload";
    EXPECT_FALSE(stored()->heatGuard);
    EXPECT_EQ(Safety::load(), Safety::of(engine->config.get()));
    EXPECT_TRUE(engine->pendingNotes->empty());
}

// A hand edit that is no JSON keeps the settings in force; the next save keeps the person's text aside first and
// tells them, and one that cannot be kept is not written over until it can.
TEST_F(EngineMachineTest, ABrokenHandEditIsKeptAsideBeforeTheNextSave)
{
    auto engine = active();
    const std::string edit = "{\"quietMinutes\": ";
    writeText(configFile(), edit);
    // Seen staying so for longer than a writer takes.
    ticks(1);
    const auto keptAs = [&] {
        return "config.broken-" + std::to_string(static_cast<long long>(unixSeconds(now()))) + ".json";
    };
    // Every name it could be kept under in the next tick is taken.
    for (const auto ahead : {0s, 1s, 2s})
        std::filesystem::create_directories(
            StateFiles::file("config.broken-" + std::to_string(static_cast<long long>(unixSeconds(now() + ahead)))
                             + ".json"));
    engine->setQuietMinutes(20);
    EXPECT_EQ(engine->quietMinutes(), 20);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), unsavedBecause("your config.json isn't valid JSON and couldn't be kept aside"));
    ticks(1);
    EXPECT_EQ(readText(configFile()), edit);

    std::filesystem::remove(StateFiles::file(keptAs()));
    ticks(1);
    EXPECT_EQ(engine->settingsStore.unsaved.get(), std::nullopt);
    EXPECT_EQ(readText(StateFiles::file(keptAs())), edit);
    EXPECT_EQ(stored()->quietMinutes, 20);
    ASSERT_FALSE(engine->pendingNotes->empty());
    EXPECT_EQ(engine->pendingNotes->back(),
              (Engine::Note{"Settings file couldn't be read",
                            "Quorvello saved its own settings in its place. Your file was kept as " + keptAs() + "."}));
}

TEST_F(EngineTest, LeavingAlwaysForgetsItsEndAndTheModeBeforeIt)
{
    auto engine = start(false);
    Config always = withMode(Mode::on);
    always.alwaysUntil = 1740834000;
    always.modeBeforeAlways = Mode::off;
    engine->apply(always, true);
    EXPECT_EQ(engine->config.get(), always) << "kept when switching to Always";
    EXPECT_EQ(stored(), always);

    engine->apply(withMode(Mode::auto_), true);
    EXPECT_EQ(engine->config.get(), Config());
    EXPECT_EQ(stored(), Config());

    Config changedWhileOn = always;
    engine->apply(always, true);
    changedWhileOn.alwaysUntil = 1740837600;
    engine->apply(changedWhileOn, true);
    EXPECT_EQ(engine->config.get(), changedWhileOn) << "kept while the mode stays";
}

TEST_F(EngineTest, ASettingWritesConfigJsonAndSafetyJsonOnlyForASafetyValue)
{
    auto engine = start(false);
    const std::string safetyBefore = readText(safetyFile());
    EXPECT_EQ(Json::parse(safetyBefore), Json::parse(R"({"heatGuard": true, "batteryFloor": 15, "onlyOnPower": false})"))
        << "written at the first start";

    engine->setQuietMinutes(20);
    EXPECT_EQ(engine->quietMinutes(), 20);
    EXPECT_EQ(stored()->quietMinutes, 20);
    EXPECT_EQ(readText(safetyFile()), safetyBefore);

    std::filesystem::remove(safetyFile());
    engine->setQuietMinutes(25);
    EXPECT_FALSE(std::filesystem::exists(safetyFile()));

    engine->setOnlyOnPower(true);
    Config floor = engine->config.get();
    floor.batteryFloor = 30;
    engine->apply(floor, true);
    EXPECT_EQ(Safety::load(), (Safety{.heatGuard = true, .batteryFloor = 30, .onlyOnPower = true}));
    EXPECT_EQ(stored(), floor);
}

// The same rule at start-up (the note waits for the notifier) and for an edit while running (the notifier has it):
// each loosened value is put back with its phrase, and the record never moves for a loosened file.
TEST_F(EngineTest, AFileMayMakeSafetyStricterButNeverLooser)
{
    struct Row {
        const char* what;
        const char* record;
        std::function<void(Config&)> edit;
        std::function<void(Config&)> heldTo;
        std::optional<std::string> body;
        Safety recordAfter;
    };
    const auto set = [](bool guard, int floor, bool power) {
        return [=](Config& c) {
            c.heatGuard = guard;
            c.batteryFloor = floor;
            c.onlyOnPower = power;
        };
    };
    const Row rows[] = {
        {"heat guard", R"({"heatGuard":true,"batteryFloor":15,"onlyOnPower":false})", set(false, 15, false),
         set(true, 15, false), opening + "the heat guard stays on.", {true, 15, false}},
        {"floor", R"({"heatGuard":false,"batteryFloor":30,"onlyOnPower":false})", set(false, 10, false),
         set(false, 30, false), opening + "the battery limit stays at 30%.", {false, 30, false}},
        {"only on power", R"({"heatGuard":false,"batteryFloor":0,"onlyOnPower":true})", set(false, 0, false),
         set(false, 0, true), opening + "it still only stays awake on power.", {false, 0, true}},
        {"all three", R"({"heatGuard":true,"batteryFloor":30,"onlyOnPower":true})", set(false, 10, false),
         set(true, 30, true),
         "Safety settings can only be loosened in Quorvello itself: the heat guard stays on and the battery limit "
         "stays at 30% and it still only stays awake on power.",
         {true, 30, true}},
        {"a record without only-on-power", R"({"heatGuard":true,"batteryFloor":15})", set(true, 15, false),
         set(true, 15, false), std::nullopt, {true, 15, false}},
        {"stricter", R"({"heatGuard":false,"batteryFloor":15,"onlyOnPower":false})", set(true, 40, true),
         set(true, 40, true), std::nullopt, {true, 40, true}},
        {"no record", nullptr, set(false, 0, false), set(false, 0, false), std::nullopt, {false, 0, false}},
    };
    for (const auto& row : rows) {
        for (const bool running : {false, true}) {
            const auto what = std::string(row.what) + (running ? ", running" : ", at start-up");
            std::filesystem::remove(configFile());
            std::filesystem::remove(safetyFile());
            Config edited;
            row.edit(edited);
            Config expected = edited;
            row.heldTo(expected);
            std::shared_ptr<Engine> engine;
            std::vector<Engine::Note> noted;
            if (running) {
                engine = start(false);
                engine->onNote = [&](const std::string& title, const std::string& body) {
                    noted.push_back({title, body});
                };
            }
            if (row.record)
                writeText(safetyFile(), row.record);
            else
                std::filesystem::remove(safetyFile());
            writeText(configFile(), *edited.encoded());
            if (running)
                loop.runReady();
            else
                engine = start(false);

            EXPECT_EQ(engine->config.get(), expected) << what;
            EXPECT_EQ(stored(), expected) << what;
            EXPECT_EQ(Safety::load(), row.recordAfter) << what;
            const auto& notes = running ? noted : engine->pendingNotes.get();
            if (row.body)
                EXPECT_EQ(notes, (std::vector<Engine::Note>{{"Settings file change ignored", *row.body}})) << what;
            else
                EXPECT_TRUE(notes.empty()) << what;
            EXPECT_TRUE((running ? engine->pendingNotes.get() : noted).empty()) << what;
        }
    }
}

// Each edit changes what it changed from the file as last read or written: a key it lacks keeps its value in force,
// one of the wrong type takes the default, an unknown key is passed over, and a file that is no object is ignored
// until it is fixed.
TEST_F(EngineTest, AnEditChangesWhatItChangedAndAMissingKeyKeepsItsValue)
{
    auto engine = start(false);
    Config running;
    running.quietMinutes = 30;
    running.preset = Preset::longest;
    running.chimeSound = "Ping";
    engine->apply(running, true);

    struct Row {
        const char* text;
        std::function<void(Config&)> expect;
    };
    const Row rows[] = {
        {R"({"mode": "on", "quietMinutes": 30, "preset": "longest", "chimeSound": "Ping"})",
         [](Config& c) { c.mode = Mode::on; }},
        {R"({"mode": "on", "quietMinutes": "ten", "preset": 3, "chimeSound": "Ping"})",
         [](Config& c) {
             c.quietMinutes = 5;
             c.preset = Preset::balanced;
         }},
        {R"({"mode": "on", "colour": "blue"})", [](Config&) {}},
        {"[1]", [](Config&) {}},
        {R"({"mode": "off")", [](Config&) {}},
        {R"({"mode": "off"})", [](Config& c) { c.mode = Mode::off; }},
    };
    Config expected = running;
    for (const auto& row : rows) {
        writeText(configFile(), row.text);
        loop.runReady();
        row.expect(expected);
        EXPECT_EQ(engine->config.get(), expected) << row.text;
    }
    EXPECT_EQ(readText(configFile()), R"({"mode": "off"})") << "taking an edit in writes nothing at once";
}

// The folder watcher gone, the tick's check of config.json's stamp (modification time, size and file number) every
// fifth tick picks up the edit; its first check only records the stamp.
TEST_F(EngineTest, TheTickPicksUpAnEditTheWatcherMissed)
{
    auto engine = start(false);
    engine->settingsStore.watcher.reset();
    writeText(configFile(), R"({"quietMinutes": 20})");
    loop.advance(10s);
    EXPECT_EQ(engine->quietMinutes(), 5) << "the first check only records";

    writeText(configFile(), R"({"quietMinutes": 25})");
    std::filesystem::last_write_time(configFile(), std::filesystem::last_write_time(configFile()) + 1s);
    loop.advance(8s);
    EXPECT_EQ(engine->quietMinutes(), 5) << "checked every fifth tick";
    loop.advance(2s);
    EXPECT_EQ(engine->quietMinutes(), 25);

    writeText(configFile(), R"({"quietMinutes": 40})");
    std::filesystem::last_write_time(configFile(), std::filesystem::last_write_time(configFile()) - 1h);
    loop.advance(10s);
    EXPECT_EQ(engine->quietMinutes(), 40) << "an earlier time counts too";
}

// On battery with only-on-power recorded, a hand edit to Always with only-on-power off is held to the record before
// any decision sees it: sleep is never even tried.
TEST_F(EngineMachineTest, ALoosenedEditNeverReachesADecision)
{
    auto engine = active();
    engine->setOnlyOnPower(true);
    engine->battery = onBattery(60);
    knob("pmset.disablesleep", "fail");

    Config edited = withMode(Mode::on);
    edited.onlyOnPower = false;
    writeText(configFile(), *edited.encoded());
    loop.runReady();
    EXPECT_EQ(engine->config->mode, Mode::on);
    EXPECT_TRUE(engine->onlyOnPower());
    EXPECT_TRUE(stored()->onlyOnPower);
    EXPECT_EQ(failures("-a disablesleep 1"), 0) << "never tried to switch sleep off";
    EXPECT_FALSE(engine->holdFailure.get());
    EXPECT_EQ(engine->blockedReason.get(), "Only on power");
}

// Switching locking on close in a held lid-closed session: on puts a switched-off screen back on and sleeps the
// display at once; off dims the screen for the closed lid. Turning the screen-off setting off switches it back on.
TEST_F(EngineMachineTest, AHeldLidClosedSessionTakesTheNewScreenHandlingAtOnce)
{
    displays.online = std::vector<ListedDisplay>{{.id = 1, .builtIn = true}};
    displays.level = 0.7f;
    auto engine = active(withMode(Mode::on));
    control({"lid", "close"});
    ticks(1);
    ASSERT_TRUE(engine->lidClosed.get() && engine->holding.get());

    writeText(DisplayPower::marker(), "1");
    engine->screenOff = true;
    Config locking = engine->config.get();
    locking.lockOnClose = true;
    engine->apply(locking, true);
    EXPECT_EQ(displays.switches, (std::vector<FakeDisplayConfiguration::Switch>{{1, true}}));
    EXPECT_FALSE(engine->screenOff.get());
    EXPECT_FALSE(std::filesystem::exists(DisplayPower::marker()));
    EXPECT_TRUE(machine.state().displaysAsleep());

    Config awake = locking;
    awake.lockOnClose = false;
    const std::size_t dimmed = displays.levelsSet.size();
    engine->apply(awake, true);
    EXPECT_EQ(displays.levelsSet.size(), dimmed + 1);
    EXPECT_EQ(displays.levelsSet.back(), 0);
    EXPECT_EQ(readText(Brightness::marker()), "0.7") << "the brightness from before the session";

    Config screenOffSetting = awake;
    screenOffSetting.screenOffNoLock = true;
    engine->apply(screenOffSetting, true);
    writeText(DisplayPower::marker(), "1");
    engine->screenOff = true;
    engine->apply(awake, true);
    EXPECT_EQ(displays.switches.back(), (FakeDisplayConfiguration::Switch{1, true}));
    EXPECT_FALSE(engine->screenOff.get());
}

} // namespace
} // namespace quorvello
