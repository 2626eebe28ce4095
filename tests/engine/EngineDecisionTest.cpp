/*
 * Tests how an engine decides whether to keep the machine awake. Mode, holds and agent work give
 * the reason; battery, power and heat can block it, which ends the holding but leaves the reason
 * in place. Many tests set the inputs on a passive engine, call evaluate by hand and read the
 * outcome, so nothing outside the engine changes. The EngineMachineTest cases run an active engine
 * and also look at the machine's sleep switch or the saved configuration. The clock is virtual and
 * moves only when a test advances it.
 */
#include "engine/EngineTest.h"

#include "platform/Procs.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "support/ChildProcess.h"

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::EngineMachineTest;
using testing::EngineTest;
using testing::onBattery;
using testing::readText;
using testing::withMode;

using namespace std::chrono_literals;

// The id is seven zeros and the reason's first letter, so "Build" gets 0000000B. Ids are not
// unique: "Running" and "Reused" share one, and such holds differ only in their other fields.
Hold hold(const std::string& reason, Time created)
{
    Hold hold;
    hold.id = "0000000" + reason.substr(0, 1);
    hold.reason = reason;
    hold.created = created;
    return hold;
}

// A session of a custom agent kind whose name ends up in the reason: "Codex" gives "Codex is
// working".
AgentSession working(const std::string& name, Time lastActive)
{
    AgentSession session;
    session.kind.id = "custom:" + name;
    session.kind.name = name;
    session.kind.idleWatts = 0.05;
    session.lastActive = lastActive;
    return session;
}

// The table pins the order of precedence. Always outranks a hold, a hold outranks agent work, and
// the snooze or the off mode silences agent work but no hold.
TEST_F(EngineTest, TheReasonToStayAwakeFollowsTheModeAndTheNewestHold)
{
    struct Case {
        const char* what;
        Mode mode;
        std::vector<std::string> holds;
        bool snoozed;
        bool agentWorking;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"off", Mode::off, {}, false, true, std::nullopt},
        {"off with holds", Mode::off, {"Build", "Tests"}, false, false, "Tests"},
        {"when busy, idle", Mode::auto_, {}, false, false, std::nullopt},
        {"when busy with an agent at work", Mode::auto_, {}, false, true, "Codex is working"},
        {"a hold wins over agent work", Mode::auto_, {"Build"}, false, true, "Build"},
        {"snoozed agent work", Mode::auto_, {}, true, true, std::nullopt},
        {"a hold despite the snooze", Mode::auto_, {"Build"}, true, true, "Build"},
        {"always", Mode::on, {"Build"}, false, false, "Always awake"},
    };
    for (const auto& c : cases) {
        // Each case gets a new engine, so that no hold, session or snooze reaches the next one.
        auto engine = deciding();
        engine->config = withMode(c.mode);
        std::vector<Hold> holds;
        // All holds of a case are made at the same instant, so "Tests" is the newest by its place
        // at the end of the list.
        for (const auto& reason : c.holds)
            holds.push_back(hold(reason, now()));
        engine->holds = holds;
        engine->snoozed = c.snoozed;
        if (c.agentWorking)
            engine->sessions = {working("Codex", now())};
        engine->evaluate();
        EXPECT_EQ(engine->holdReason.get(), c.reason) << c.what;
        EXPECT_EQ(engine->wantsHold.get(), c.reason.has_value()) << c.what;
        EXPECT_EQ(engine->holding.get(), c.reason.has_value()) << c.what;
        EXPECT_EQ(engine->blockedReason.get(), std::nullopt) << c.what;
    }
}

TEST_F(EngineMachineTest, ATimedAlwaysNamesItsEndAndReturnsToTheModeBeforeIt)
{
    auto engine = start(false);
    engine->setupReady = true;
    Config always = withMode(Mode::on);
    // The test's clock starts at noon, so three minutes on reads as 12:03 in the reason.
    always.alwaysUntil = unixSeconds(now() + 3min);
    always.modeBeforeAlways = Mode::off;
    engine->apply(always, true);
    EXPECT_EQ(engine->holdReason.get(), "Awake until 12:03");

    loop.advance(3min + 1s);
    engine->evaluate();
    // Equal to a plain configuration of that mode, so the end time and the remembered mode are
    // both gone. Were they left in, the comparison would fail.
    EXPECT_EQ(engine->config.get(), withMode(Mode::off));
    EXPECT_EQ(Config::decode(readText(StateFiles::file("config.json"))), withMode(Mode::off)) << "saved";
    EXPECT_EQ(engine->holdReason.get(), std::nullopt) << "decided again in the new mode";

    // An end already past when the configuration is applied: apply settles it within the call,
    // without a further evaluate.
    always.alwaysUntil = unixSeconds(now() - 1s);
    always.modeBeforeAlways.reset();
    engine->apply(always, true);
    EXPECT_EQ(engine->config.get(), withMode(Mode::auto_)) << "When Busy when no mode was remembered";
}

TEST_F(EngineTest, HoldsThatEndedAreDropped)
{
    ChildProcess child;
    const pid_t own = ::getpid();
    auto engine = deciding();
    engine->config = withMode(Mode::off);
    Hold timed = hold("Timed", now());
    timed.until = now() + 1min;
    // A hold tied to a process counts only when it was made since the machine's real boot.
    const Time sinceBoot = Hold::bootTime() + 1s;
    // Has no start time recorded, so a running process with this id and a creation after the boot
    // are enough to keep it.
    Hold whileRunning = hold("Running", sinceBoot);
    whileRunning.pid = own;
    Hold reused = hold("Reused", sinceBoot);
    reused.pid = own;
    // This process did not start at 1, so the id must have belonged to another process when the
    // hold was made, and the hold is dropped although the id is in use.
    reused.pidStart = 1;
    Hold gone = hold("Gone", sinceBoot);
    gone.pid = child.pid();
    // The counterpart of the stepped-back hold below: it too was made before the boot and its
    // process runs, but without a start time nothing ties it to that process, so it goes.
    Hold beforeBoot = hold("Before boot", Hold::bootTime() - 1s);
    beforeBoot.pid = own;
    // Made after the clock was set back past the boot time: the start time tells the process, whatever the clock.
    Hold steppedBack = hold("Stepped back", Hold::bootTime() - 1h);
    steppedBack.pid = own;
    steppedBack.pidStart = Procs::startTime(own);
    Hold steppedBackGone = hold("Stepped back, gone", Hold::bootTime() - 1h);
    steppedBackGone.pid = child.pid();
    // Read while the child still runs; after the kill there would be no process to ask.
    steppedBackGone.pidStart = Procs::startTime(child.pid());
    ASSERT_TRUE(steppedBack.pidStart && steppedBackGone.pidStart);
    engine->holds = {timed, steppedBack, whileRunning, reused, gone, beforeBoot, steppedBackGone};
    child.kill();

    engine->evaluate();
    // The holds that stay keep their order. That is why "Running", the last of them, gives the
    // reason further down once "Timed" has run out.
    EXPECT_EQ(engine->holds.get(), (std::vector<Hold>{timed, steppedBack, whileRunning}));
    loop.advance(1min + 1s);
    engine->evaluate();
    EXPECT_EQ(engine->holds.get(), (std::vector<Hold>{steppedBack, whileRunning}));
    EXPECT_EQ(engine->holdReason.get(), "Running");
}

// All steps share one engine, because the latch carries over from one to the next. With the floor
// at 15 %, 15 blocks, 18 still blocks and 19 lets go, while 16 was free before the latch was set.
// Being on AC does not release it at 15 %; charging does, at the same percentage.
TEST_F(EngineTest, TheBatteryFloorLatchesAndLetsGoThreePointsAbove)
{
    auto engine = deciding();
    engine->config = withMode(Mode::on); // floor 15 %
    struct Step {
        BatteryReading reading;
        std::optional<std::string> blocked;
        bool latched;
    };
    BatteryReading charging = onBattery(15);
    charging.onAC = charging.charging = true;
    BatteryReading drawing = onBattery(15);
    drawing.onAC = true;
    const std::vector<Step> steps = {
        {onBattery(16), std::nullopt, false},
        {onBattery(15), "Battery at 15%", true},
        {onBattery(18), "Battery at 18%", true},
        {onBattery(19), std::nullopt, false},
        {onBattery(15), "Battery at 15%", true},
        {drawing, "Battery at 15%", true},
        {charging, std::nullopt, false},
    };
    for (const auto& step : steps) {
        engine->battery = step.reading;
        engine->evaluate();
        const std::string what = std::to_string(step.reading.percent) + "%" + (step.reading.onAC ? " on AC" : "");
        EXPECT_EQ(engine->blockedReason.get(), step.blocked) << what;
        EXPECT_EQ(engine->floorLatched.get(), step.latched) << what;
        EXPECT_EQ(engine->blockedByFloor(), step.blocked.has_value()) << what;
        EXPECT_EQ(engine->holding.get(), !step.blocked) << what;
        EXPECT_EQ(engine->holdReason.get(), "Always awake") << what;
    }

    engine->battery = onBattery(12);
    engine->evaluate();
    ASSERT_TRUE(engine->blockedByFloor());
    // The override clears the latch and decides at once: the engine is holding again with no
    // evaluate in between, although the battery is still at 12 %.
    engine->overrideFloor(true);
    EXPECT_FALSE(engine->floorLatched.get());
    EXPECT_FALSE(engine->blockedByFloor());
    EXPECT_TRUE(engine->holding.get());
}

TEST_F(EngineTest, OnlyOnPowerAndTheFloorNeedABatteryOffPower)
{
    struct Case {
        const char* what;
        int floor;
        bool onlyOnPower;
        std::optional<BatteryReading> reading;
        std::optional<std::string> blocked;
    };
    // Plugged in but not charging. With `watts` at 0.5 this counts as off power, while the copy
    // below with 0.3 counts as on power, so the limit lies between the two.
    BatteryReading drawing = onBattery(50);
    drawing.onAC = true;
    drawing.watts = 0.5;
    BatteryReading covered = drawing;
    covered.watts = 0.3;
    BatteryReading charging = onBattery(5);
    charging.onAC = charging.charging = true;
    // In "only on power first" both rules would block, as 5 % is under the floor of 80, and the
    // power rule names the reason. Charging at 5 % passes both. Without a battery neither rule
    // applies.
    const std::vector<Case> cases = {
        {"a charger drawing 0.5 W without charging", 15, true, drawing, "Only on power"},
        {"a charger covering the load", 15, true, covered, std::nullopt},
        {"charging", 15, true, charging, std::nullopt},
        {"no battery", 15, true, std::nullopt, std::nullopt},
        {"only on power first", 80, true, onBattery(5), "Only on power"},
        {"floor 0", 0, false, onBattery(1), std::nullopt},
        {"no battery, no floor", 80, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        Config config = withMode(Mode::on);
        config.batteryFloor = c.floor;
        config.onlyOnPower = c.onlyOnPower;
        engine->config = config;
        engine->battery = c.reading;
        engine->evaluate();
        EXPECT_EQ(engine->blockedReason.get(), c.blocked) << c.what;
        EXPECT_EQ(engine->holding.get(), !c.blocked) << c.what;
    }
}

// The time runs from the decision that first finds the heat with the lid closed, not from the
// lid's closing. At 299 s the hold stands, at 300 s it ends. Cooling to fair clears the start time
// and brings the hold back in the same decision, so a new spell of heat counts from zero.
TEST_F(EngineTest, SeriousHeatWithTheLidClosedEndsTheHoldAfter300Seconds)
{
    auto engine = deciding();
    engine->config = withMode(Mode::on);
    engine->lidChanged(true);
    engine->thermal = ThermalState::serious;
    engine->evaluate();
    EXPECT_EQ(engine->hotSince.get(), now());
    loop.advance(299s);
    engine->evaluate();
    EXPECT_EQ(engine->blockedReason.get(), std::nullopt);
    EXPECT_TRUE(engine->holding.get());

    loop.advance(1s);
    engine->evaluate();
    EXPECT_EQ(engine->blockedReason.get(), "Too hot");
    EXPECT_FALSE(engine->holding.get());
    EXPECT_EQ(engine->holdReason.get(), "Always awake") << "the reason that would keep it awake";

    engine->thermal = ThermalState::fair;
    engine->evaluate();
    EXPECT_EQ(engine->hotSince.get(), std::nullopt);
    EXPECT_TRUE(engine->holding.get());
}

// With the lid open serious heat is let pass, and critical heat blocks in the first decision,
// without the 300 s. With the guard off even an hour of critical heat under a closed lid blocks
// nothing.
TEST_F(EngineTest, HeatWithTheLidOpenBlocksOnlyWhenCriticalAndTheGuardIsOn)
{
    struct Case {
        ThermalState thermal;
        bool guard;
        std::optional<std::string> blocked;
    };
    const Case cases[] = {
        {ThermalState::serious, true, std::nullopt},
        {ThermalState::critical, true, "Too hot"},
        {ThermalState::critical, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        Config config = withMode(Mode::on);
        config.heatGuard = c.guard;
        engine->config = config;
        engine->thermal = c.thermal;
        engine->evaluate();
        EXPECT_EQ(engine->blockedReason.get(), c.blocked);
        EXPECT_EQ(engine->hotSince.get(), std::nullopt) << "no heat timer with the lid open";
    }

    auto unguarded = deciding();
    Config config = withMode(Mode::on);
    config.heatGuard = false;
    unguarded->config = config;
    unguarded->lidChanged(true);
    unguarded->thermal = ThermalState::critical;
    unguarded->evaluate();
    loop.advance(1h);
    unguarded->evaluate();
    EXPECT_EQ(unguarded->blockedReason.get(), std::nullopt);
    EXPECT_TRUE(unguarded->holding.get());
}

TEST_F(EngineTest, APassiveEngineNeverForcesTheHeatPreset)
{
    auto passive = deciding();
    passive->config = withMode(Mode::on);
    passive->lidChanged(true);
    passive->thermal = ThermalState::serious;
    passive->evaluate();
    // Needed for the next check to mean something: the preset is forced only while the machine is
    // held awake, so without a hold it would be off for that reason alone.
    ASSERT_TRUE(passive->holding.get());
    EXPECT_FALSE(passive->heatForced.get()) << "a passive engine changes nothing";
}

// wantsHold and holding part here: the engine still has its reason to stay awake, but without the
// setup it cannot act on it.
TEST_F(EngineTest, WithoutTheSetupAHoldEndsAndNothingElseIsTouched)
{
    auto engine = deciding();
    engine->config = withMode(Mode::on);
    engine->evaluate();
    ASSERT_TRUE(engine->holding.get());

    Hold ended = hold("Ended", now());
    ended.until = now() - 1s;
    engine->holds = {ended};
    engine->setupReady = false;
    engine->evaluate();
    EXPECT_FALSE(engine->holding.get());
    EXPECT_TRUE(engine->wantsHold.get());
    EXPECT_EQ(engine->holdReason.get(), "Always awake");
    EXPECT_EQ(engine->holds.get(), std::vector<Hold>{ended}) << "expired holds wait for the setup";
}

TEST_F(EngineTest, APassiveEngineThatDecidesToStayAwakeOnlyShowsIt)
{
    auto engine = deciding();
    engine->config = withMode(Mode::on);
    std::vector<std::string> announced;
    engine->onAnnounce = [&](const std::string& title, const std::string&) { announced.push_back(title); };
    engine->evaluate();
    EXPECT_TRUE(engine->holding.get());
    EXPECT_FALSE(std::filesystem::exists(StateFiles::file("hold")));
    engine->announce("Staying awake", "Keeps working with the lid closed");
    EXPECT_TRUE(announced.empty());
}

// Failure and warning are planted by hand. With no hold and no agent there is nothing left to
// retry, so a single decision clears both.
TEST_F(EngineTest, NoReasonLeftClearsAFailedStartAndItsWarning)
{
    auto engine = deciding();
    engine->holdFailure = Engine::HoldFailure{now(), "refused", "macOS wouldn't switch sleep off"};
    engine->warning = "macOS refused to switch sleep off";
    engine->evaluate();
    EXPECT_EQ(engine->holdFailure.get(), std::nullopt);
    EXPECT_EQ(engine->warning.get(), std::nullopt);
}

TEST_F(EngineTest, OpeningTheLidWelcomesBackOnceWithTheReceipt)
{
    auto engine = start(false);
    std::vector<std::pair<std::string, std::string>> announced;
    engine->onAnnounce = [&](const std::string& title, const std::string& detail) {
        announced.emplace_back(title, detail);
    };
    power.properties["AppleClamshellState"] = true; // so that the ticks find it closed
    engine->lidChanged(true);
    engine->snoozed = true;
    engine->sleepRetries = 2;
    // Set after the lid closed, so these values are the ones the welcome is worked out from: 80 %
    // down to 74 % is the 6 % used, and the loop's advance gives the 30 minutes.
    Receipt closed;
    closed.closedAt = now();
    closed.startPercent = 80;
    engine->receipt = closed;
    engine->battery = onBattery(74);
    loop.advance(30min);

    // The lid opens, closes and opens again at the same instant. Only the first opening may
    // welcome back, so the list below has a single entry.
    engine->lidChanged(false);
    engine->lidChanged(true);
    engine->lidChanged(false);
    using Announcement = std::pair<std::string, std::string>;
    EXPECT_EQ(announced, (std::vector<Announcement>{{"Welcome back", "Stayed awake 30 min · used 6%"}}));
    EXPECT_EQ(engine->receipt.get()->openedAt, now());
    EXPECT_EQ(engine->receipt.get()->endPercent, 74);
    EXPECT_FALSE(engine->snoozed.get());
    EXPECT_EQ(engine->sleepRetries.get(), 0);
}

// Of the three calls only the second counts. The first comes before there is a listener and is
// dropped, not kept for later; the third comes with the lid closed.
TEST_F(EngineTest, AnnouncementsReachTheOutsideOnlyFromAnActiveEngineWithTheLidOpen)
{
    auto engine = start(false);
    int announced = 0;
    engine->announce("Unheard", "nobody listens yet");
    engine->onAnnounce = [&](const std::string&, const std::string&) { ++announced; };
    engine->announce("Always awake", "Keeps working with the lid closed");
    engine->lidChanged(true);
    engine->announce("Always awake", "Keeps working with the lid closed");
    EXPECT_EQ(announced, 1);
}

// The decisions of an active engine switch the machine's sleep: off with the "hold" marker while there is a reason,
// back on without it when there is none.
TEST_F(EngineMachineTest, AnActiveEngineSwitchesSleepAsItDecides)
{
    struct Case {
        const char* what;
        Mode mode;
        std::vector<std::string> holds;
        bool awake;
    };
    const std::vector<Case> cases = {
        {"off", Mode::off, {}, false},
        {"off with a hold", Mode::off, {"Build"}, true},
        {"when busy, idle", Mode::auto_, {}, false},
        {"when busy with a hold", Mode::auto_, {"Build"}, true},
        {"always", Mode::on, {}, true},
    };
    for (const auto& c : cases) {
        auto engine = active(withMode(c.mode));
        // addHold decides within the call, so the checks below need no evaluate or tick. The same
        // is true of apply further down.
        for (const auto& reason : c.holds)
            engine->addHold(reason, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(engine->holding.get(), c.awake) << c.what;
        EXPECT_EQ(sleepDisabled(), c.awake) << c.what;
        EXPECT_EQ(std::filesystem::exists(SleepSwitch::holdMarker()), c.awake) << c.what;

        // Both steps are needed to leave no reason: under "always" the mode keeps the machine
        // awake, under "off with a hold" the hold does.
        engine->releaseHold(std::nullopt);
        engine->apply(withMode(Mode::off), false);
        EXPECT_FALSE(engine->holding.get()) << c.what;
        EXPECT_FALSE(sleepDisabled()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(SleepSwitch::holdMarker())) << c.what;
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(EngineMachineTest, ASafetyBlockSwitchesSleepBackOnAndSaysWhy)
{
    Config config = withMode(Mode::on);
    config.onlyOnPower = true;
    auto engine = active(config);
    std::vector<std::pair<std::string, std::string>> announced;
    // Attached after the start, which already switched sleep off, so the list begins with the
    // block and not with the first "Always awake".
    engine->onAnnounce = [&](const std::string& title, const std::string& detail) {
        announced.emplace_back(title, detail);
    };
    ASSERT_TRUE(sleepDisabled());

    engine->battery = onBattery(60);
    engine->evaluate();
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(engine->blockedReason.get(), "Only on power");
    EXPECT_EQ(engine->holdReason.get(), "Always awake");

    BatteryReading charging = onBattery(60);
    charging.onAC = charging.charging = true;
    engine->battery = charging;
    engine->evaluate();
    EXPECT_TRUE(sleepDisabled());
    using Announcement = std::pair<std::string, std::string>;
    EXPECT_EQ(announced, (std::vector<Announcement>{{"Only on power", "Sleeps normally again"},
                                                    {"Always awake", "Keeps working with the lid closed"}}));
}

// The preset is forced in the first decision that finds serious heat, with no time passing; the
// 300 s apply only to ending the hold. The lid is closed through the machine, so a tick has to
// pass before the engine knows of it.
TEST_F(EngineMachineTest, HeatForcesTheStrictestPresetWhileHeldAwakeWithTheLidClosed)
{
    auto engine = active(withMode(Mode::on));
    ASSERT_TRUE(engine->holding.get());
    control({"lid", "close"});
    ticks(1);
    ASSERT_TRUE(engine->lidClosed.get());
    EXPECT_FALSE(asleep()) << "sleep is off";

    engine->thermal = ThermalState::serious;
    engine->evaluate();
    EXPECT_TRUE(engine->heatForced.get());
    engine->thermal = ThermalState::fair;
    engine->evaluate();
    EXPECT_FALSE(engine->heatForced.get());
}

} // namespace
} // namespace quorvello
