// The lid-closed session of an active engine on an emulated machine: what leaving it does and reports, the lid
// poll, the screen, the settings changed while it runs, and the receipts.
#include "lidclosed/ClosedSessionTest.h"

#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/PowerModeRestore.h"
#include "platform/StateFiles.h"
#include "platform/TimeMachine.h"

#include <chrono>
#include <functional>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ClosedSessionTest;
using testing::readText;
using testing::writeText;
using Events = std::vector<std::string>;

const std::string screenNotBack = "Couldn't switch the built-in screen back on. Log out and in to bring it back.";
const std::string backupsNotBack = "Couldn't switch Time Machine's automatic backups back on. Run: sudo tmutil enable";
const std::string lockedAfterScreenOff = "macOS locks this Mac when its screen is switched fully off, so Quorvello "
                                         "went back to the dark screen (no lock screen).";

// Every saving of a session: the apps paused, the screen switched off, Low Power Mode on, backups paused.
Config everySaving()
{
    Config config;
    config.preset = Preset::longest;
    config.screenOffNoLock = true;
    config.pauseTimeMachine = true;
    return config;
}

bool recorded(const StateFiles::Path& marker)
{
    return StateFiles::exists(marker);
}

TEST_F(ClosedSessionTest, OpeningUndoesEveryChangeInItsOrder)
{
    auto engine = held(everySaving());
    auto& app = launch("Mail");
    lid(true);
    EXPECT_TRUE(app.stopSent());
    EXPECT_TRUE(engine->screenOff.get());
    ASSERT_EQ(ownAssertions().size(), 1u);

    lid(false);
    EXPECT_EQ(machine.events(), (Events{"lid opened", "display 1 on", "brightness 1 0.75", "assertions changed",
                                        "low power mode off", "automatic backups on"}));
    EXPECT_TRUE(app.resumes());
    EXPECT_TRUE(engine->touched->empty());
    for (const auto& marker :
         {DisplayPower::marker(), Brightness::marker(), PowerModeRestore::marker(), TimeMachine::marker()})
        EXPECT_FALSE(recorded(marker)) << marker;
    EXPECT_EQ(ownAssertions(), Json::array());
    EXPECT_EQ(engine->displayAssertion.get(), 0u);
    EXPECT_FALSE(engine->screenOff.get());
    EXPECT_EQ(engine->warning.get(), std::nullopt);
    ASSERT_TRUE(engine->receipt.get());
    EXPECT_EQ(engine->receipt.get()->openedAt, now());
}

// Every step of leaving is taken whatever the others gave. The screen that stays off and the backups that stay off
// are both reported, the backups last; their records stay for later tries.
TEST_F(ClosedSessionTest, LeavingTakesEveryStepAndLeavesTheBackupsTextWhenTwoFail)
{
    auto engine = held(everySaving());
    auto& app = launch("Mail");
    lid(true);
    knob("display.configure", "fail");
    knob("tmutil.enable", "fail");
    lid(false);
    EXPECT_EQ(engine->warning.get(), backupsNotBack);
    EXPECT_EQ(machine.events(), (Events{"lid opened", "brightness 1 0.75", "assertions changed", "low power mode off"}));
    EXPECT_TRUE(app.resumes());
    EXPECT_FALSE(builtInOn());
    EXPECT_FALSE(backupsOn());
    EXPECT_TRUE(recorded(DisplayPower::marker()));
    EXPECT_TRUE(TimeMachine::paused());
    EXPECT_FALSE(engine->screenOff.get());

    // Closed and opened again with only the screen failing: its text.
    knob("tmutil.enable", "clear");
    engine->warning = std::nullopt;
    lid(true);
    lid(false);
    EXPECT_EQ(engine->warning.get(), screenNotBack);
    EXPECT_TRUE(backupsOn());
}

// Opening the lid runs the whole leaving order also while the Mac is not held; with nothing changed it reports
// nothing and changes nothing.
TEST_F(ClosedSessionTest, OpeningWhileNotHeldPutsBackWhatIsRecordedAndWithNothingChangedSaysNothing)
{
    auto engine = active();
    lid(true);
    ASSERT_FALSE(engine->holding.get());
    lid(false);
    EXPECT_EQ(engine->warning.get(), std::nullopt);
    EXPECT_EQ(machine.events(), (Events{"lid opened", "did wake", "displays awake"}));

    lid(true);
    control({"display", "off", "1"});
    control({"display", "brightness", "1", "0"});
    writeText(DisplayPower::marker(), "1");
    writeText(Brightness::marker(), "0.6");
    lid(false);
    EXPECT_TRUE(builtInOn());
    EXPECT_FLOAT_EQ(brightness(), 0.6);
    EXPECT_FALSE(recorded(DisplayPower::marker()));
    EXPECT_FALSE(recorded(Brightness::marker()));
    EXPECT_EQ(engine->warning.get(), std::nullopt);
}

// With locking on close the display is put to sleep, and that is all of the screen: no assertion, no dimming and no
// lid poll, even without a lid watcher.
TEST_F(ClosedSessionTest, LockingOnCloseOnlySleepsTheDisplay)
{
    knob("lidWatcher.register", "fail");
    Config config;
    config.lockOnClose = true;
    config.screenOffNoLock = true;
    config.lowPowerWhileClosed = false;
    auto engine = held(config);
    ASSERT_FALSE(engine->lidWatcher);
    lid(true);
    ticks(1);
    EXPECT_EQ(machine.events(), (Events{"lid closed", "displays asleep"}));
    EXPECT_EQ(engine->displayAssertion.get(), 0u);
    EXPECT_FALSE(recorded(Brightness::marker()));

    // Opened between two ticks: nothing looks at the lid until the next tick.
    control({"lid", "open"});
    loop.advance(1500ms);
    EXPECT_TRUE(engine->lidClosed.get()) << "no poll";
    loop.advance(500ms);
    EXPECT_FALSE(engine->lidClosed.get()) << "the tick";
}

// The power manager of the machine, counting how often the lid is read.
struct CountingPower final : PowerManagement {
    LinuxPowerManagement machine;
    int lidReads = 0;

    std::optional<Json> rootDomain(std::string_view key) override
    {
        lidReads += key == "AppleClamshellState";
        return machine.rootDomain(key);
    }
    std::unique_ptr<Registration> watchRootDomain(Loop& loop, std::function<void()> onMessage) override
    {
        return machine.watchRootDomain(loop, std::move(onMessage));
    }
};

// Without a lid watcher a session looks at the lid every half second, as one poll also after the hold ended and began
// again with the lid shut, and leaves the session when it finds the lid open; with a watcher it never polls.
TEST_F(ClosedSessionTest, TheLidIsPolledOnlyWithoutAWatcherAndThePollSeesItOpen)
{
    CountingPower counting;
    ScopedHost counted({.powerManagement = &counting});
    for (const bool watcher : {true, false}) {
        knob("lidWatcher.register", watcher ? "clear" : "fail");
        auto engine = held();
        ASSERT_EQ(engine->lidWatcher != nullptr, watcher);
        // Between ticks, which come every two seconds from the engine's start.
        lid(true);
        ticks(1);
        ASSERT_TRUE(engine->lidClosed.get());
        counting.lidReads = 0;
        loop.advance(1500ms);
        EXPECT_EQ(counting.lidReads, watcher ? 0 : 3) << watcher;
        if (watcher) {
            lid(false);
            continue;
        }

        engine->releaseHold(std::nullopt);
        engine->addHold("Training", std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(engine->holding.get());
        counting.lidReads = 0;
        loop.advance(500ms);
        EXPECT_EQ(counting.lidReads, 2) << "one poll and the tick";
        control({"lid", "open"});
        machine.forgetEvents();
        loop.advance(500ms);
        EXPECT_FALSE(engine->lidClosed.get());
        EXPECT_EQ(machine.events().at(0), "brightness 1 0.75") << "the session left";
        counting.lidReads = 0;
        loop.advance(1s);
        EXPECT_EQ(counting.lidReads, 0) << "the poll ended with the session";
    }
}

// The display assertion is taken once and given back once, as the screen handling changes; a refused one leaves none
// and the session goes on without it.
TEST_F(ClosedSessionTest, TheDisplayAssertionIsOneExactlyNamedAndARefusedOneStopsNothing)
{
    auto engine = held();
    lid(true);
    const Json taken = ownAssertions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]["AssertType"], "PreventUserIdleDisplaySleep");
    EXPECT_EQ(taken[0]["AssertName"], "Quorvello: lid-closed session (no lock screen on reopen)");
    EXPECT_EQ(taken[0]["AssertLevel"], 255);
    EXPECT_EQ(engine->displayAssertion.get(), taken[0]["AssertionId"]);

    Config locking = engine->config.get();
    locking.lockOnClose = true;
    engine->apply(locking, false);
    EXPECT_EQ(ownAssertions(), Json::array());
    EXPECT_EQ(engine->displayAssertion.get(), 0u);
    Config dark = locking;
    dark.lockOnClose = false;
    engine->apply(dark, false);
    EXPECT_EQ(ownAssertions().size(), 1u);
    lid(false);
    EXPECT_EQ(ownAssertions(), Json::array());

    knob("assertion.create", "fail");
    lid(true);
    EXPECT_EQ(engine->displayAssertion.get(), 0u);
    EXPECT_EQ(ownAssertions(), Json::array());
    EXPECT_EQ(brightness(), 0) << "the session goes on";
    EXPECT_TRUE(engine->lowPowerSet());
}

// A screen switched fully off that makes the Mac lock is found by the checks 2, 6 and 12 s after it: the dark screen
// comes back and the setting goes, saved. A lock after 12 s, or one that was there before, is not looked for.
TEST_F(ClosedSessionTest, AScreenOffThatLocksTheMacFallsBackToTheDarkScreen)
{
    struct Case {
        const char* what;
        // When the Mac locks after the screen went off; nothing: it was locked before.
        std::optional<Duration> locksAfter;
        bool fallsBack;
    };
    const Case cases[] = {
        {"locked at 10 s", 10s, true},
        {"locked at 13 s", 13s, false},
        {"locked before", std::nullopt, false},
    };
    for (const Case& c : cases) {
        if (!c.locksAfter)
            control({"lock"});
        auto engine = held();
        Config screenOff = engine->config.get();
        screenOff.screenOffNoLock = true;
        engine->apply(screenOff, true);
        lid(true);
        ASSERT_TRUE(engine->screenOff.get()) << c.what;
        if (c.locksAfter) {
            loop.advance(*c.locksAfter);
            control({"lock"});
        }
        loop.advance(12s);

        EXPECT_EQ(engine->screenOff.get(), !c.fallsBack) << c.what;
        EXPECT_EQ(builtInOn(), c.fallsBack) << c.what;
        EXPECT_EQ(brightness(), 0) << c.what;
        EXPECT_EQ(engine->config->screenOffNoLock, !c.fallsBack) << c.what;
        const auto saved = Config::decode(readText(Config::file()));
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ(saved->screenOffNoLock, !c.fallsBack) << c.what;
        EXPECT_EQ(engine->warning.get(), c.fallsBack ? std::optional(lockedAfterScreenOff) : std::nullopt) << c.what;

        lid(false);
        control({"unlock"});
        StateFiles::remove(Config::file());
    }
}

// Settings changed while the session runs take effect at once, each with its own changes.
TEST_F(ClosedSessionTest, SettingsChangedDuringTheSessionTakeEffectAtOnce)
{
    Config settings;
    settings.pauseTimeMachine = true;
    auto engine = held(settings);
    lid(true);
    struct Step {
        const char* what;
        std::function<void(Config&)> change;
        Events events;
    };
    const Step steps[] = {
        {"screen off", [](Config& c) { c.screenOffNoLock = true; }, {"display 1 off"}},
        {"screen on, dark", [](Config& c) { c.screenOffNoLock = false; }, {"display 1 on"}},
        {"locking on close", [](Config& c) { c.lockOnClose = true; }, {"assertions changed", "displays asleep"}},
        {"no locking", [](Config& c) { c.lockOnClose = false; }, {"assertions changed"}},
        {"no Low Power Mode", [](Config& c) { c.lowPowerWhileClosed = false; }, {"low power mode off"}},
        {"Low Power Mode", [](Config& c) { c.lowPowerWhileClosed = true; }, {"low power mode on"}},
        {"Full Speed", [](Config& c) { c.preset = Preset::speed; }, {"low power mode off", "automatic backups on"}},
        {"Balanced", [](Config& c) { c.preset = Preset::balanced; }, {"low power mode on", "automatic backups off"}},
    };
    for (const Step& step : steps) {
        machine.forgetEvents();
        Config next = engine->config.get();
        step.change(next);
        engine->apply(next, true);
        EXPECT_EQ(machine.events(), step.events) << step.what;
    }
}

// Under Full Speed a session puts Low Power Mode and the backups back to the Mac's own settings, should they still
// be this app's.
TEST_F(ClosedSessionTest, FullSpeedPutsLowPowerModeAndBackupsBackAtTheStart)
{
    Config fast = everySaving();
    fast.preset = Preset::speed;
    auto engine = held(fast);
    control({"set", "/powerSettings/battery/lowpowermode", "1"});
    writeText(PowerModeRestore::marker(), "lowpowermode 0");
    control({"set", "/preferences/com.apple.TimeMachine/AutoBackup", "false"});
    StateFiles::touch(TimeMachine::marker());
    lid(true);
    EXPECT_EQ(machine.events(), (Events{"lid closed", "assertions changed", "brightness 1 0", "display 1 off",
                                        "low power mode off", "automatic backups on"}));
    EXPECT_FALSE(engine->lowPowerSet());
    EXPECT_FALSE(TimeMachine::paused());
}

// A hold that ends and starts again while the lid stays shut opens a new period; a passive engine keeps its receipt
// and changes nothing on the machine.
TEST_F(ClosedSessionTest, EachStartOpensAPeriodAndAPassiveEngineChangesNothing)
{
    auto engine = held();
    loop.advance(1s);
    lid(true);
    const Time first = now();
    ASSERT_TRUE(engine->receipt.get());
    EXPECT_EQ(engine->receipt.get()->closedAt, first);
    EXPECT_EQ(engine->receipt.get()->agentName, "Training");
    EXPECT_EQ(engine->receipt.get()->startPercent, std::nullopt) << "no battery reading";

    loop.advance(10s);
    engine->releaseHold(std::nullopt);
    EXPECT_EQ(engine->receipt.get()->sleepRequestedAt, now());
    loop.advance(10s);
    engine->addHold("Second", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(engine->holding.get());
    EXPECT_EQ(engine->receipt.get()->closedAt, now());
    EXPECT_EQ(engine->receipt.get()->agentName, "Second");
    EXPECT_EQ(engine->receipt.get()->sleepRequestedAt, std::nullopt);
    EXPECT_EQ(engine->sleepInfo.get(), std::nullopt);

    auto passive = deciding();
    passive->holding = true;
    machine.forgetEvents();
    passive->lidChanged(true);
    ASSERT_TRUE(passive->receipt.get());
    EXPECT_EQ(passive->receipt.get()->closedAt, now());
    passive->lidChanged(false);
    EXPECT_EQ(machine.events(), Events{});
}

} // namespace
} // namespace quorvello
