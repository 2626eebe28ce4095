/*
 * Checks the figures and sentences the engine derives for display: an app's rule, what closing the
 * lid will do, watts, countdowns, the battery line, the latest receipt and the week's savings.
 * Tests put state straight into the engine's fields or go through settings(), then read one query,
 * so a result depends on the state set just before it. Within a test that state builds up: a later
 * expectation often relies on a value left by an earlier step, and reordering steps changes what
 * is proved. Time is the test loop's, so countdowns can be compared exactly.
 */
#include "engine/EngineTest.h"

namespace quorvello {
namespace {

using testing::EngineTest;
using testing::onBattery;
using namespace std::chrono_literals;

AppUsage app(const std::string& name, std::optional<std::string> bundleID)
{
    AppUsage usage;
    usage.id = "/Applications/" + name + ".app";
    usage.name = name;
    usage.bundleID = std::move(bundleID);
    return usage;
}

// Duration::max() stands for a session that was never active, which is marked by Time::min() as
// its last activity instead of a time reckoned back from now.
AgentSession quietFor(Duration quiet, Time now, const std::string& id = "claude-code")
{
    return testing::agentSession(id, "Claude Code", quiet == Duration::max() ? Time::min() : now - quiet);
}

// A machine with a lid, open unless closed by the test, whose engine decides without touching the system.
struct FiguresTest : EngineTest {
    FiguresTest()
    {
        // Set before deciding() makes the engine, so that it has a lid from the start. The one
        // test below built on plain EngineTest leaves this property out and gets the answers for a
        // Mac without a lid.
        power.properties["AppleClamshellState"] = false;
        engine = deciding();
    }
    std::shared_ptr<Engine> engine;

    void settings(const std::function<void(Config&)>& change)
    {
        // Starts from the settings in force, so a change adds to earlier ones. The plan test
        // relies on this: its app rules still apply after it switches only the preset.
        Config next = engine->config.get();
        change(next);
        engine->apply(next, false);
    }
};

// A rule set for the bundle ID wins under every preset. Without one the preset decides by class:
// under longest, an ordinary app such as Editor is paused, a media player is left alone, and a
// browser, an agent service or a program with no bundle ID is slowed. Balanced slows all of these
// and speed leaves them alone.
TEST_F(FiguresTest, AnAppsRuleIsItsOwnElseThePresetsByItsClass)
{
    settings([](Config& c) {
        c.appRules = {{"com.docker.docker", AppRule::pause}, {"com.example.Mail", AppRule::leave}};
    });
    struct Case {
        std::optional<std::string> bundleID;
        std::string name;
        AppRule longest, balanced, speed;
    };
    // The rows with misleading names fix which clue counts. "Docker Desktop" under an unfamiliar
    // ID is still slowed as an agent service, but "Docker Tunes" under the ID of Music stays a
    // media player, so a name that merely starts with Docker does not override it.
    const Case cases[] = {
        {"com.docker.docker", "Docker Desktop", AppRule::pause, AppRule::pause, AppRule::pause},
        {"com.example.Mail", "Mail", AppRule::leave, AppRule::leave, AppRule::leave},
        {std::nullopt, "ffmpeg", AppRule::slow, AppRule::slow, AppRule::leave},
        {std::nullopt, "Docker", AppRule::slow, AppRule::slow, AppRule::leave},
        {"com.spotify.client", "Spotify", AppRule::leave, AppRule::slow, AppRule::leave},
        {"com.colliderli.iina", "IINA", AppRule::leave, AppRule::slow, AppRule::leave},
        {"com.google.Chrome", "Google Chrome", AppRule::slow, AppRule::slow, AppRule::leave},
        {"dev.kdrag0n.MacVirt", "OrbStack", AppRule::slow, AppRule::slow, AppRule::leave},
        {"com.example.Editor", "Editor", AppRule::pause, AppRule::slow, AppRule::leave},
        {"com.example.whale", "Docker Desktop", AppRule::slow, AppRule::slow, AppRule::leave},
        {"com.example.db", "redis-stack", AppRule::slow, AppRule::slow, AppRule::leave},
        {"com.apple.Music", "Docker Tunes", AppRule::leave, AppRule::slow, AppRule::leave},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(engine->rule(each.bundleID, Preset::longest, each.name), each.longest);
        EXPECT_EQ(engine->rule(each.bundleID, Preset::balanced, each.name), each.balanced);
        EXPECT_EQ(engine->rule(each.bundleID, Preset::speed, each.name), each.speed);
    }
    // The same ID was only slowed under longest when its name came with it. Callers that drop the
    // name therefore get the harsher rule.
    EXPECT_EQ(engine->rule("com.example.whale", Preset::longest), AppRule::pause) << "no name, no agent service";
}

// Setup and a block are reported even while holding is true, and holding comes before the reasons
// for not holding. A failed hold comes before the mode's own text, so it replaces both "Starting…"
// and "Quorvello is off". Closing the lid changes the headline only when the Mac is not held
// awake; the detail is the same either way.
TEST_F(FiguresTest, WhatClosingTheLidDoesIsDecidedByTheFirstStateThatHolds)
{
    struct Case {
        std::string state;
        std::function<void(Engine&)> set;
        Engine::LidOutcome open, closed;
    };
    // Returns a setter, so that a mode can serve as a table row by itself or be called as the
    // first step of a longer one.
    const auto mode = [](Mode m) { return [m](Engine& e) { Config c = e.config.get(); c.mode = m; e.apply(c, false); }; };
    const Case cases[] = {
        {"setup not ready while holding",
         [](Engine& e) {
             e.setupReady = false;
             e.holding = true;
         },
         {false, "Sleeps normally", "Quorvello needs a one-time setup"},
         {false, "Going to sleep", "Quorvello needs a one-time setup"}},
        {"blocked while holding",
         [](Engine& e) {
             e.blockedReason = "Battery at 14%";
             e.holding = true;
         },
         {false, "Sleeps normally", "Battery at 14%"},
         {false, "Going to sleep", "Battery at 14%"}},
        {"holding with a reason",
         [](Engine& e) {
             e.holding = true;
             e.holdReason = "Codex is working";
         },
         {true, "Keeps working", "Codex is working"},
         {true, "Keeps working", "Codex is working"}},
        {"holding without a reason", [](Engine& e) { e.holding = true; },
         {true, "Keeps working", "Staying awake"},
         {true, "Keeps working", "Staying awake"}},
        {"off", mode(Mode::off), {false, "Sleeps normally", "Quorvello is off"},
         {false, "Going to sleep", "Quorvello is off"}},
        {"when busy", mode(Mode::auto_), {false, "Sleeps normally", "No agent is working right now"},
         {false, "Going to sleep", "No agent is working right now"}},
        {"when busy, snoozed", [](Engine& e) { e.snoozed = true; },
         {false, "Sleeps normally", "Sleeping until you open the lid"},
         {false, "Going to sleep", "Sleeping until you open the lid"}},
        {"always, refused",
         [&](Engine& e) {
             mode(Mode::on)(e);
             // Comes after the mode change, so that whatever applying Always did to holding is
             // undone. Were it still true, the outcome would be "Keeps working" and the failure
             // would not show.
             e.holding = false;
             e.holdFailure = Engine::HoldFailure{now(), "refused", "macOS wouldn't switch sleep off"};
         },
         {false, "Sleeps normally", "macOS wouldn't switch sleep off"},
         {false, "Going to sleep", "macOS wouldn't switch sleep off"}},
        {"off with a hold, unrecorded",
         [&](Engine& e) {
             mode(Mode::off)(e);
             e.holding = false;
             e.holdFailure = Engine::HoldFailure{now(), "folder", "Quorvello couldn't write to its folder", true};
         },
         {false, "Sleeps normally", "Quorvello couldn't write to its folder"},
         {false, "Going to sleep", "Quorvello couldn't write to its folder"}},
        {"always, not yet holding",
         [&](Engine& e) {
             mode(Mode::on)(e);
             e.holding = false;
         },
         {false, "Sleeps normally", "Starting…"},
         {false, "Going to sleep", "Starting…"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.state);
        // A new engine for each row, since the setters leave flags behind: a blockedReason from
        // one row would hide the outcome of those after it.
        auto e = deciding();
        each.set(*e);
        EXPECT_EQ(e->lidOutcome(), each.open);
        e->lidClosed = true;
        EXPECT_EQ(e->lidOutcome(), each.closed);
    }
}

// Uses EngineTest, whose power properties have no lid entry. lidClosed is forced to true to show
// that the flag alone cannot produce "Going to sleep", with or without setup.
TEST_F(EngineTest, AMacWithoutALidNeverGoesToSleepByClosingIt)
{
    auto engine = deciding();
    engine->lidClosed = true;
    for (const bool ready : {true, false}) {
        engine->setupReady = ready;
        EXPECT_EQ(engine->lidOutcome().headline, "Sleeps normally");
    }
    engine->battery = BatteryReading{.percent = 80, .watts = 0, .onAC = true, .charging = true, .minutesLeft = {}};
    EXPECT_EQ(engine->batteryLine(), "80% · charging") << "no hours with the lid closed on a Mac without one";
}

// The steps go up the order of preference: nothing known, the learned openDraw of 6.5 W, the
// battery's own 8 W while discharging, then systemWatts at 11.2 W. With the lid closed the live
// readings no longer describe an open Mac, so the answer falls back to the learned 6.5 W although
// both are still set.
TEST_F(FiguresTest, TheLidOpenDrawIsMeasuredWithTheLidOpenElseLearned)
{
    EXPECT_EQ(engine->openWatts(), std::nullopt);
    engine->battery = BatteryReading{.percent = 80, .watts = 0.2, .onAC = true, .charging = true, .minutesLeft = {}};
    EXPECT_EQ(engine->openWatts(), std::nullopt) << "a charging battery measures nothing";
    engine->openDraw = 6.5;
    EXPECT_EQ(engine->openWatts(), 6.5);
    engine->battery = onBattery(80);
    EXPECT_EQ(engine->openWatts(), 8);
    engine->systemWatts = 11.2;
    EXPECT_EQ(engine->openWatts(), 11.2);
    engine->lidClosed = true;
    EXPECT_EQ(engine->openWatts(), 6.5);
}

// Under longest, of nine apps four are slowed and two paused. Spotify is left as a media player,
// Mail by its own rule and Claude by the predicate. Names come out in the order the apps went in,
// which the comparisons depend on.
TEST_F(FiguresTest, ThePlanCountsWhatTheRulesWouldSlowAndPauseAndLeavesProtectedAppsOut)
{
    settings([](Config& c) {
        c.preset = Preset::longest;
        c.appRules = {{"com.example.Mail", AppRule::leave}, {"com.example.Sync", AppRule::slow}};
    });
    const std::vector<AppUsage> apps = {
        app("Slack", "com.tinyspeck.slackmacgap"), app("Spotify", "com.spotify.client"),
        app("Google Chrome", "com.google.Chrome"),  app("ffmpeg", std::nullopt),
        app("Docker Desktop", "com.example.whale"), app("Mail", "com.example.Mail"),
        app("Sync", "com.example.Sync"),            app("Claude", "com.anthropic.claudefordesktop"),
        app("Figma", "com.figma.Desktop"),
    };
    // Protection is handed in by the caller and is separate from the app rules: no rule is set for
    // Claude here, yet it is in neither list under any preset.
    const auto protectedClaude = [](const AppUsage& usage) { return usage.name == "Claude"; };

    Engine::ClosedPlan plan = engine->planFor(apps, protectedClaude);
    EXPECT_EQ(plan.slowedNames, (std::vector<std::string>{"Google Chrome", "ffmpeg", "Docker Desktop", "Sync"}));
    EXPECT_EQ(plan.pausedNames, (std::vector<std::string>{"Slack", "Figma"}));
    EXPECT_EQ(plan.slowed, 4);
    EXPECT_EQ(plan.paused, 2);
    EXPECT_TRUE(plan.lowPower);
    EXPECT_EQ(plan.closedWatts, engine->closedEstimate());

    settings([](Config& c) { c.preset = Preset::balanced; });
    plan = engine->planFor(apps, protectedClaude);
    // Nine apps less two. Spotify, Slack and Figma, left or paused before, are now slowed like the
    // rest.
    EXPECT_EQ(plan.slowed, 7) << "all but Mail's own rule and the protected Claude";
    EXPECT_EQ(plan.paused, 0);

    settings([](Config& c) { c.preset = Preset::speed; });
    plan = engine->planFor(apps, protectedClaude);
    EXPECT_EQ(plan.slowedNames, std::vector<std::string>{"Sync"}) << "only an app's own rule";
    EXPECT_EQ(plan.paused, 0);
    EXPECT_FALSE(plan.lowPower) << "Full Speed keeps Low Power Mode off";

    // Until the person's own apps are known, every app is left alone.
    EXPECT_EQ(engine->closedPlan().slowed + engine->closedPlan().paused, 0);
}

// The quiet time is 300 s, so 60 s of quiet leaves 240. Below 20 s a session still counts as
// working and has no countdown; at 20 s it starts with 280 left. At exactly 300 s the answer is
// empty, not zero, so callers must not wait for a final 0.
TEST_F(FiguresTest, AQuietAgentCountsDownTheQuietTimeOnlyWhenItWillLetTheMacSleep)
{
    settings([](Config& c) { c.trackOnly = {"codex"}; });
    struct Case {
        std::string what;
        AgentSession session;
        std::optional<double> left;
    };
    const Case cases[] = {
        {"quiet for a minute", quietFor(60s, now()), 240},
        {"still at work", quietFor(19s, now()), std::nullopt},
        {"just stopped", quietFor(20s, now()), 280},
        {"never active", quietFor(Duration::max(), now()), std::nullopt},
        {"quiet exactly the quiet time", quietFor(300s, now()), std::nullopt},
        {"only tracked", quietFor(60s, now(), "codex"), std::nullopt},
    };
    for (const Case& each : cases)
        EXPECT_EQ(engine->sleepsIn(each.session), each.left) << each.what;

    settings([](Config& c) { c.sleepWhenDone = false; });
    EXPECT_EQ(engine->sleepsIn(quietFor(60s, now())), std::nullopt);
    // sleepWhenDone goes back to true, so that the mode being off is the sole reason for the empty
    // answer.
    settings([](Config& c) {
        c.sleepWhenDone = true;
        c.mode = Mode::off;
    });
    EXPECT_EQ(engine->sleepsIn(quietFor(60s, now())), std::nullopt);
}

TEST_F(FiguresTest, ATimedAlwaysCountsDownToZeroAndTheModeLineSaysUntilWhen)
{
    EXPECT_EQ(engine->modeLine(), "Stays awake while your AI agents work, then sleeps.");
    EXPECT_EQ(engine->alwaysLeft(), std::nullopt);
    settings([&](Config& c) {
        c.mode = Mode::on;
        c.alwaysUntil = unixSeconds(now()) + 90;
    });
    EXPECT_EQ(engine->alwaysLeft(), 90);
    EXPECT_EQ(engine->modeLine(), "Stays awake until 12:01.");
    // Ten minutes against an end 90 s away would leave -510 s; the figure stops at 0.
    loop.advance(10min);
    EXPECT_EQ(engine->alwaysLeft(), 0) << "the end has passed and the mode has not changed back yet";

    settings([](Config& c) { c.alwaysUntil.reset(); });
    EXPECT_EQ(engine->alwaysLeft(), std::nullopt);
    EXPECT_EQ(engine->modeLine(), "Stays awake until you turn it off.");
    settings([](Config& c) { c.mode = Mode::off; });
    EXPECT_EQ(engine->modeLine(), "Sleeps like any Mac.");
}

// The hours need a lid, a battery reading and a usable estimate. Failing that, the line falls back
// to the charging note, and to the bare percentage when the battery is not charging either.
TEST_F(FiguresTest, TheBatteryLineShowsTheHoursWithTheLidClosedElseCharging)
{
    EXPECT_EQ(engine->batteryLine(), std::nullopt);
    auto charging = BatteryReading{.percent = 80, .watts = 0, .onAC = true, .charging = true, .minutesLeft = {}};
    engine->battery = charging;
    // 65 points above the floor of 70 Wh at the closed estimate of 1.6 W: 28.4 h.
    EXPECT_EQ(engine->batteryLine(), "80% · about 28 h with the lid closed");
    // The 45.5 Wh above the floor would last 455 h even at 0.1 W, so a draw this small yields no
    // figure.
    engine->systemWatts = 0.05;
    EXPECT_EQ(engine->batteryLine(), "80% · charging") << "no estimate at a draw of 0.1 W or less";
    charging.charging = false;
    engine->battery = charging;
    EXPECT_EQ(engine->batteryLine(), "80%");
}

// A receipt without openedAt belongs to a period still running and is not shown. The limit is
// exclusive: at 1,799 s it is still news, and one second later, at 1,800 s, it is not.
TEST_F(FiguresTest, ThePeriodJustEndedIsNewsForHalfAnHour)
{
    Receipt receipt;
    receipt.closedAt = now() - 2h;
    engine->receipt = receipt;
    EXPECT_EQ(engine->recentReceipt(), std::nullopt) << "still closed";
    receipt.openedAt = now() - 1'799s;
    engine->receipt = receipt;
    EXPECT_EQ(engine->recentReceipt(), receipt);
    loop.advance(1s);
    EXPECT_EQ(engine->recentReceipt(), std::nullopt);
}

// Two sessions of 90 minutes make 3 h, and twice 1.5 + 0.5 Wh makes 4 Wh. With fullWh at 0 the
// divisor is raised to 1, giving 400 percent and no division by zero; with 80 Wh it is 5 percent.
TEST_F(FiguresTest, TheWeekSumsSavedAndAvoidedWhAgainstAFullBatteryOfAtLeastOneWh)
{
    EXPECT_EQ(engine->weekSummary(), std::nullopt);
    SavingsStats stats;
    SavingsStats::Session session;
    session.date = now() - 1h;
    session.closedMinutes = 90;
    session.whSaved = 1.5;
    session.whAvoided = 0.5;
    stats.sessions = {session, session};
    // Eight days old, so outside the week. Counted, it would raise the total to 6 Wh and the count
    // to 3.
    session.date = now() - 8 * 24h;
    stats.sessions.push_back(session);
    engine->stats = stats;
    engine->fullWh = 0;
    EXPECT_EQ(engine->weekSummary(), (Engine::WeekSummary{.count = 2, .closedHours = 3, .wh = 4, .percent = 400}));
    engine->fullWh = 80;
    EXPECT_EQ(engine->weekSummary()->percent, 5);
}

} // namespace
} // namespace quorvello
