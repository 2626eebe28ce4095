/*
 * Checks what an engine does at its start and on its first notices and ticks: the files it writes,
 * the observers it registers, the readings it takes, and its handling of settings or history it
 * can't read. A test usually prepares the fake services and the files in the temporary home first,
 * because the engine reads them while it is created by start(true), passive, or start(false),
 * active. Time is virtual, so timers run when a test advances the loop, and file names that
 * contain a time can be predicted.
 */
#include "engine/EngineTest.h"

#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <set>

namespace quorvello {
namespace {

using testing::EngineMachineTest;
using testing::EngineTest;
using testing::readText;
using testing::withMode;
using testing::writeText;

using namespace std::chrono_literals;

// The name a broken settings file is kept under at `time`.
std::string copyNameAt(Time time)
{
    // The time is cut to whole seconds: two settling seconds after the start of virtual time the
    // name is config.broken-1740830402.json.
    return "config.broken-" + std::to_string(static_cast<long long>(unixSeconds(time))) + ".json";
}

// The names in the state folder, as a set so that directory order doesn't matter. The iterator
// throws if the folder isn't there.
std::set<std::string> stateFolder()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(StateFiles::dir()))
        names.insert(entry.path().filename());
    return names;
}

std::string configText()
{
    return readText(StateFiles::file("config.json"));
}

TEST_F(EngineTest, AnActiveEngineOnAnEmptyHomeWritesEveryDefaultAndStartsItsObserversAndTick)
{
    auto engine = start(false);
    EXPECT_EQ(configText(), *Config().encoded());
    EXPECT_EQ(engine->config.get(), Config());
    EXPECT_TRUE(engine->pendingNotes->empty());
    EXPECT_TRUE(engine->lidWatcher);
    EXPECT_EQ(power.messages.registered(), 1u);
    EXPECT_EQ(thermal.changes.registered(), 1u);
    EXPECT_EQ(network.paths.registered(), 1u);
    EXPECT_TRUE(engine->powerEvents);
    EXPECT_EQ(systemPower.willSleep.registered() + systemPower.didWake.registered(), 2u);
    EXPECT_EQ(systemPower.poweredOn.registered(), 1u);
    EXPECT_EQ(loop.nextDue(), now() + 2s) << "the tick";

    // This drops the test's only reference. The ten seconds that follow cover five ticks, so a
    // timer that outlived the engine would run there, and an observer left behind would still be
    // counted.
    engine.reset();
    loop.advance(10s);
    EXPECT_EQ(power.messages.registered() + thermal.changes.registered() + network.paths.registered(), 0u);
    EXPECT_EQ(systemPower.willSleep.registered() + systemPower.didWake.registered()
                  + systemPower.poweredOn.registered(),
              0u);
    EXPECT_EQ(loop.nextDue(), std::nullopt);
}

TEST_F(EngineTest, APassiveEngineWritesNothingAndStartsNoTimerOrObserver)
{
    auto engine = start(true);
    EXPECT_TRUE(stateFolder().empty());
    EXPECT_FALSE(std::filesystem::exists(UserDefaults::file()));
    EXPECT_FALSE(engine->lidWatcher);
    EXPECT_EQ(power.messages.registered(), 0u);
    EXPECT_EQ(thermal.changes.registered(), 0u);
    EXPECT_FALSE(engine->powerEvents);
    EXPECT_EQ(systemPower.willSleep.registered() + systemPower.didWake.registered()
                  + systemPower.poweredOn.registered(),
              0u);
    EXPECT_EQ(loop.nextDue(), std::nullopt);
    EXPECT_EQ(network.paths.registered(), 1u) << "only the network path, as every engine";

    writeText(StateFiles::file("config.json"), "[1]");
    engine = start(true);
    EXPECT_EQ(stateFolder(), std::set<std::string>{"config.json"});
    EXPECT_EQ(configText(), "[1]");
    EXPECT_TRUE(engine->pendingNotes->empty());
}

// A text without a JSON object counts as broken once the engine has seen it stay so for two seconds, at the first
// tick, however long ago it was written: a writer may have emptied it just before the start.
TEST_F(EngineTest, ABrokenSettingsFileIsSetAsideWithOneNoteAndTheDefaultsWritten)
{
    // JSON that isn't an object, text that isn't JSON, and no text at all must end the same way.
    // Virtual time runs on between rounds, so each copy gets a later name.
    for (const char* broken : {"[1]", "not json", ""}) {
        for (const auto& name : stateFolder())
            std::filesystem::remove(StateFiles::file(name));
        writeText(StateFiles::file("config.json"), broken);
        auto engine = start(false);
        EXPECT_EQ(configText(), broken) << "left to its writer";
        loop.advance(SettingsStore::settling);
        // Taken after the advance, because the copy is named for the moment it is set aside, not
        // for the start.
        const std::string copyName = copyNameAt(loop.now());
        EXPECT_EQ(readText(StateFiles::file(copyName)), broken);
        EXPECT_EQ(configText(), *Config().encoded()) << broken;
        EXPECT_EQ(engine->config.get(), Config());
        EXPECT_EQ(engine->pendingNotes.get(),
                  (std::vector<Engine::Note>{{"Settings file couldn't be read",
                                              "Quorvello is using its defaults. Your file was kept as " + copyName
                                                  + "."}}))
            << broken;
    }
}

TEST_F(EngineTest, ABrokenSettingsFileThatCannotBeSetAsideIsKeptAndTheDefaultsLiveInMemory)
{
    writeText(StateFiles::file("config.json"), "[1]");
    // The name must hit the very second at which the engine sets the file aside. If it missed, the
    // engine would find its own name free and the test would follow the ordinary path instead.
    const std::string copyName = copyNameAt(loop.now() + SettingsStore::settling);
    writeText(StateFiles::file(copyName), "an earlier copy");
    auto engine = start(false);
    loop.advance(SettingsStore::settling);
    EXPECT_EQ(configText(), "[1]");
    EXPECT_EQ(readText(StateFiles::file(copyName)), "an earlier copy");
    EXPECT_TRUE(engine->pendingNotes->empty());
    EXPECT_EQ(engine->config.get(), Config());
}

TEST_F(EngineTest, ASettingsObjectWithUnknownOrMistypedKeysIsReadAndLeftAlone)
{
    // One good key, one of the wrong type and one unknown: the mode is read, batteryFloor falls
    // back to 15, and the file keeps all three because the engine doesn't write its own form over
    // it.
    const std::string text = R"({"mode": "on", "batteryFloor": "low", "colour": "blue"})";
    writeText(StateFiles::file("config.json"), text);
    auto engine = start(false);
    EXPECT_EQ(configText(), text);
    EXPECT_EQ(stateFolder(), (std::set<std::string>{"config.json", "safety.json"}));
    EXPECT_TRUE(engine->pendingNotes->empty());
    EXPECT_EQ(engine->config->mode, Mode::on);
    EXPECT_EQ(engine->config->batteryFloor, 15);
}

TEST_F(EngineTest, StartsFromTheMachinesReadings)
{
    power.properties["AppleClamshellState"] = true;
    // Millivolts times milliamperes give the power: 12000 × 1000 is 12 W. The current is negative
    // on discharge, but the reading gives the draw as a positive figure.
    batteryController.controller = Json{{"CurrentCapacity", 40}, {"MaxCapacity", 100}, {"Voltage", 12000},
                                        {"InstantAmperage", -1000}, {"ExternalConnected", false},
                                        {"IsCharging", false}};
    thermal.state = ThermalState::serious;
    network.addresses = std::vector<InterfaceAddress>{{"en0", (172u << 24) | (20u << 16) | (10u << 8) | 2u}};

    // A passive engine has no tick and no lid or heat observer, so these values must come from the
    // reads made at its start.
    auto engine = start(true);
    EXPECT_TRUE(engine->lidClosed.get());
    ASSERT_TRUE(engine->battery->has_value());
    EXPECT_EQ(engine->battery.get()->percent, 40);
    EXPECT_DOUBLE_EQ(engine->battery.get()->watts, 12);
    EXPECT_EQ(engine->thermal.get(), ThermalState::serious);
    EXPECT_TRUE(engine->onHotspot.get());
    EXPECT_FALSE(engine->setupReady.get()) << "nothing is set up yet";
    EXPECT_EQ(engine->statusLine(), "Needs a one-time setup");
}

TEST_F(EngineTest, LearnedFiguresComeFromTheUserDefaultsWhenTheyHaveTheirTypes)
{
    struct Case {
        const char* key;
        Json stored;
        std::function<bool(const Engine&)> holds;
    };
    using Effects = std::map<std::string, double>;
    // A value of the wrong type leaves the figure as if nothing were stored: 70 for fullWh, none
    // for openDraw. One bad entry drops a whole map or list, so the valid screen figure goes with
    // the text "3". The whole number 2 is accepted for closedDraw, yet a fullWh of 20 leaves 70
    // while 20.5 is taken.
    const std::vector<Case> cases = {
        {"fullWh", 20, [](const Engine& e) { return e.fullWh.get() == 70; }},
        {"fullWh", 20.5, [](const Engine& e) { return e.fullWh.get() == 20.5; }},
        {"fullWh", "52", [](const Engine& e) { return e.fullWh.get() == 70; }},
        {"openDraw", 9.5, [](const Engine& e) { return e.openDraw.get() == 9.5; }},
        {"openDraw", "9.5", [](const Engine& e) { return !e.openDraw->has_value(); }},
        {"closedDraw", 2, [](const Engine& e) { return e.closedDraw.get() == 2.0; }},
        {"powerEffects2", {{"screen", 1.5}, {"total", 3}},
         [](const Engine& e) { return e.powerEffects.get() == Effects{{"screen", 1.5}, {"total", 3}}; }},
        {"powerEffects2", {{"screen", 1.5}, {"total", "3"}}, [](const Engine& e) { return e.powerEffects->empty(); }},
        {"powerUnclear", {"screen", "lowPower"},
         [](const Engine& e) { return e.powerUnclear.get() == std::set<std::string>{"screen", "lowPower"}; }},
        {"powerUnclear", {"screen", 2}, [](const Engine& e) { return e.powerUnclear->empty(); }},
    };
    for (const auto& c : cases) {
        // Clears what the case before stored, which would otherwise reach this case's engine too.
        std::filesystem::remove(UserDefaults::file());
        ASSERT_TRUE(UserDefaults::set(c.key, c.stored));
        EXPECT_TRUE(c.holds(*start(true))) << c.key << " = " << c.stored;
    }
}

TEST_F(EngineTest, TheSavingsHistoryIsReadAtStartUpAndABrokenOneIsLeftAsItIs)
{
    SavingsStats stats;
    SavingsStats::Session session;
    session.date = now() - 1h;
    session.whSaved = 2;
    stats.add(session);
    EXPECT_EQ(start(true)->stats.get(), stats);
    EXPECT_EQ(start(false)->stats.get(), stats);

    // The quarter of a second in the date makes the whole history unreadable. Unlike broken
    // settings, the file is neither moved nor replaced: its text stays, and no copy is named for
    // the current second, 1740830400.
    const std::string fraction = R"({"allTimeWhAvoided": 0, "allTimeWhSaved": 2, "sessions": [{"closedMinutes": 0,
        "date": "2025-03-01T11:00:00.25Z", "sleptMinutes": 0, "whAvoided": 0, "whSaved": 2}]})";
    writeText(SavingsStats::file(), fraction);
    EXPECT_EQ(start(false)->stats.get(), SavingsStats{});
    EXPECT_EQ(readText(SavingsStats::file()), fraction) << "kept for the first session the engine adds";
    EXPECT_FALSE(stateFolder().contains("stats.broken-1740830400.json"));
}

TEST_F(EngineTest, TheLidWatcherPassesOnlyARealChangeOfTheLid)
{
    auto engine = start(false);
    int heard = 0;
    auto subscription = engine->subscribe([&] { ++heard; });
    loop.runReady();
    heard = 0;

    power.properties["AppleClamshellState"] = true;
    // The observer updates lidClosed during send, but subscribers are told from the loop, hence
    // the runReady before heard is checked.
    power.messages.send();
    EXPECT_TRUE(engine->lidClosed.get());
    loop.runReady();
    EXPECT_EQ(heard, 1);

    power.messages.send();
    displays.onScreen = {{1, true}};
    power.messages.send();
    loop.runReady();
    EXPECT_EQ(heard, 1) << "still closed: nothing changed";

    // The clamshell property still says closed; the added screen, marked false, is what turns the
    // result to open.
    displays.onScreen = {{1, true}, {2, false}};
    power.messages.send();
    EXPECT_FALSE(engine->lidClosed.get()) << "an external screen counts as open";
}

TEST_F(EngineTest, TheTickConfirmsTheHeatTheLidAndThePowerSourceThatNoNoticeTold)
{
    batteryController.controller = Json{{"CurrentCapacity", 50}, {"MaxCapacity", 100}, {"ExternalConnected", false},
                                        {"IsCharging", false}};
    auto engine = start(false);
    ASSERT_FALSE(engine->lidClosed.get());
    ASSERT_TRUE(engine->battery->has_value());
    ASSERT_FALSE(engine->battery.get()->onAC);

    // The fakes change without sending a notice, so it is left to the tick at 2 s to find the new
    // values.
    thermal.state = ThermalState::critical;
    power.properties["AppleClamshellState"] = true;
    (*batteryController.controller)["ExternalConnected"] = true;
    loop.advance(2s);
    EXPECT_EQ(engine->thermal.get(), ThermalState::critical);
    EXPECT_TRUE(engine->lidClosed.get());
    EXPECT_TRUE(engine->battery.get()->onAC) << "read at once, not at the battery's own cadence";
}

TEST_F(EngineMachineTest, TheThermalObserverStoresTheStateAndDecidesEveryTime)
{
    auto engine = start(false);
    engine->setupReady = true;
    engine->apply(withMode(Mode::on), false);
    EXPECT_EQ(engine->holdReason.get(), "Always awake");

    thermal.state = ThermalState::critical;
    thermal.changes.send();
    EXPECT_EQ(engine->thermal.get(), ThermalState::critical);
    EXPECT_EQ(engine->blockedReason.get(), "Too hot");

    // The state is still critical and virtual time hasn't moved, so only a new decision by the
    // observer can fill the cleared reason. A handler that skipped an unchanged state would fail
    // here.
    engine->blockedReason = std::nullopt;
    thermal.changes.send();
    EXPECT_EQ(engine->blockedReason.get(), "Too hot") << "the same state decides again";
}

} // namespace
} // namespace quorvello
