/*
 * Sends status, power and energy commands to the command center and compares the JSON replies with
 * what a prepared engine should yield. The tests set the engine, the agents or the battery
 * directly, then let the hand-driven loop pass the second a reply takes, so ages and time windows
 * count from one second after the request. The fixture's clock stands at 2025-03-01 12:00 UTC, on
 * which the expected timestamps rest. The last test takes the longer way, through the request
 * receiver to the reply file on disk.
 */
#include "commands/CommandCenterTest.h"

#include "commands/RequestReceiver.h"
#include "commands/Wire.h"
#include "support/LocalNotifications.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

#include <cmath>
#include <limits>

namespace quorvello {
namespace {

using testing::agentSession;
using testing::CommandCenterTest;
using testing::LocalNotifications;
using testing::onBattery;
using testing::readText;
using namespace std::chrono_literals;

// The key names as a set, so that a comparison fails on a missing key as well as on an additional
// one, whatever their order.
std::set<std::string> keysOf(const Json& object)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

TEST_F(CommandCenterTest, TheStatusReplyFollowsAFreshEnergySampleASecondLater)
{
    // No process of this computer, where other tests' apps may run, takes part.
    FakeProcessTable table;
    // The empty table takes the place of the running processes while this object lives, hence the
    // empty list of apps below.
    ScopedHost processes({.processes = &table});
    EXPECT_EQ(replyNow("status"), std::nullopt);
    std::optional<Json> later;
    // The exact moment is measured on the energy command, with a callback of its own: nothing
    // after 999 ms, the reply at 1000 ms.
    center->handle("energy", Json::object(), [&](const Json& reply) { later = reply; });
    loop.advance(999ms);
    EXPECT_EQ(later, std::nullopt);
    loop.advance(1ms);
    EXPECT_EQ(later, (Json{{"ok", true}, {"apps", Json::array()}}));

    // A command center that is gone by then sends nothing.
    bool replied = false;
    center->handle("status", Json::object(), [&](const Json&) { replied = true; });
    // Destroyed while its request is still waiting. The loop then runs well past the second, so a
    // reply still due would have set the flag.
    center.reset();
    loop.advance(2s);
    EXPECT_FALSE(replied);
}

TEST_F(CommandCenterTest, ThePowerReplyIsTheReportUnchangedASecondLater)
{
    // JSON has no infinity, so the reply must give null for this. The 2.25 below is exact in
    // binary and so shows that a half is rounded up, to 2.3.
    engine->systemWatts = std::numeric_limits<double>::infinity();
    engine->closedDraw = 2.25;
    EXPECT_EQ(replyNow("power"), std::nullopt);
    const Json reply = answer("power");
    EXPECT_EQ(reply, engine->powerReport());
    EXPECT_EQ(keysOf(reply), (std::set<std::string>{"ok", "system_watts", "measured", "source", "lid_closed",
                                                    "keeping_awake", "learned_open_watts", "learned_closed_watts",
                                                    "apps_total_watts", "suspects", "power_test",
                                                    "measured_total_saving_watts", "measured_closed_watts",
                                                    "how_to_measure"}))
        << "no \"status\"";
    EXPECT_EQ(reply["system_watts"], nullptr);
    EXPECT_EQ(reply["learned_closed_watts"], 2.3);

    const testing::TempDir folder("quorvello-power");
    const auto file = folder / "reply.json";
    testing::writeText(file, JsonText::pretty(reply));
    // A second reader, not the one that wrote the text, must get the same value back; a bare
    // Infinity in the file would not be JSON.
    EXPECT_EQ(testing::parsedByStrictPythonJson({file}), std::vector{reply});
}

TEST_F(CommandCenterTest, TheStatusReplyOfAnIdleMacWithoutABattery)
{
    const Json reply = answer("status");
    // The exact set also proves what is left out: battery, hours_left_closed, warning, reason,
    // blocked_by, saving_now_watts and not_put_back_yet are absent here and show up in the tests
    // below once they apply.
    EXPECT_EQ(keysOf(reply), (std::set<std::string>{"ok", "status", "mode", "keeping_awake", "lid_closed", "setup_done",
                                                    "preset", "closed_estimate_watts", "system_watts",
                                                    "power_measured", "config_path", "holds", "watch_list",
                                                    "app_rules", "watching", "apps_using_energy",
                                                    "ignored_sleep_blockers", "estimated_savings_this_week"}));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["status"], engine->statusLine());
    EXPECT_EQ(reply["mode"], "auto");
    EXPECT_EQ(reply["preset"], "balanced");
    EXPECT_EQ(reply["keeping_awake"], false);
    EXPECT_EQ(reply["setup_done"], true);
    EXPECT_EQ(reply["closed_estimate_watts"], 1.6);
    EXPECT_EQ(reply["system_watts"], nullptr);
    EXPECT_EQ(reply["power_measured"], false);
    EXPECT_EQ(reply["config_path"], (home.path() / "Library/Application Support/Quorvello/config.json").string());
    EXPECT_EQ(reply["app_rules"], Json::object());
}

TEST_F(CommandCenterTest, TheStatusReplyShowsTheSettingsHoldsAndBattery)
{
    Config config;
    config.preset = Preset::longest;
    config.appRules = {{"com.example.Chat", AppRule::pause}};
    config.watchedApps = {{"/Applications/Blender.app", "Blender"}, {"ffmpeg", "ffmpeg"}};
    engine->apply(config, false);
    Hold timed;
    timed.id = "0a1b2c3d";
    timed.reason = "Build";
    // 12:00 plus 90 minutes gives the 13:30 UTC expected below. The plain hold has neither an end
    // nor a pid, and its entry lacks both keys instead of carrying nulls.
    timed.until = now() + 90min;
    timed.pid = 4242;
    Hold plain;
    plain.id = "ffff0000";
    plain.reason = "Asked to stay awake";
    engine->holds = {timed, plain};
    auto reading = onBattery(64);
    reading.watts = 7.25;
    engine->battery = reading;
    engine->systemWatts = 7.96;
    engine->warning = "Couldn't switch sleep off";
    engine->touched = {{901, 1, "/usr/bin/rsync", true}, {902, 2, "/Applications/Chat.app/Contents/MacOS/Chat", false}};

    const Json reply = answer("status");
    EXPECT_EQ(reply["preset"], "longest");
    EXPECT_EQ(reply["app_rules"], (Json{{"com.example.Chat", "pause"}}));
    EXPECT_EQ(reply["watch_list"], (Json{"Blender", "ffmpeg"}));
    EXPECT_EQ(reply["holds"], (Json{{{"id", "0a1b2c3d"}, {"reason", "Build"}, {"until", "2025-03-01T13:30:00Z"},
                                     {"pid", 4242}},
                                    {{"id", "ffff0000"}, {"reason", "Asked to stay awake"}}}));
    // Watts are given to one decimal: 7.96 becomes 8.0, and the battery's 7.25 becomes 7.3.
    EXPECT_EQ(reply["system_watts"], 8.0);
    EXPECT_EQ(reply["battery"], (Json{{"percent", 64}, {"watts", 7.3}, {"on_power", false}, {"charging", false}}));
    // 49 points above the floor of 70 Wh at the closed estimate of 1.6 W.
    ASSERT_TRUE(reply.contains("hours_left_closed"));
    // 0.49 of 70 Wh is 34.3 Wh, which lasts 21.4375 hours at 1.6 W. The battery's present draw of
    // 7.25 W takes no part; it would give 4.7.
    EXPECT_EQ(reply["hours_left_closed"], 21.4);
    EXPECT_EQ(reply["warning"], "Couldn't switch sleep off");
    EXPECT_EQ(reply["not_put_back_yet"], (Json{"rsync", "Chat"}));
    // The holds keep the Mac awake, but this engine is not holding sleep off.
    EXPECT_FALSE(reply.contains("reason"));
    EXPECT_FALSE(reply.contains("saving_now_watts"));

    reading.watts = 0;
    reading.onAC = true;
    reading.charging = true;
    engine->battery = reading;
    const Json charging = answer("status");
    EXPECT_EQ(charging["battery"]["on_power"], true);
    EXPECT_FALSE(charging.contains("hours_left_closed"));
}

TEST_F(CommandCenterTest, WhileHeldAwakeClosedTheReasonAndTheSavingShow)
{
    engine->lidClosed = true;
    Hold build;
    build.id = "0a1b2c3d";
    build.reason = "Build";
    build.created = now();
    engine->holds = {build};
    engine->liveSavingW = 1.235;
    // Paused on purpose while the session lasts.
    engine->touched = {{901, 1, "/usr/bin/rsync", true}};
    // It is this call that turns the hold into holding sleep off. In the test before, holds were
    // set without it, and the reply had neither reason nor saving.
    engine->evaluate();
    ASSERT_TRUE(engine->holding.get());
    const Json reply = answer("status");
    EXPECT_EQ(reply["keeping_awake"], true);
    EXPECT_EQ(reply["lid_closed"], true);
    EXPECT_EQ(reply["reason"], "Build");
    EXPECT_EQ(reply["saving_now_watts"], 1.24);
    EXPECT_FALSE(reply.contains("not_put_back_yet"));

    engine->battery = onBattery(40);
    // Set directly, so evaluate() must run again before the engine notices that it is on battery
    // with onlyOnPower set. The hold itself stays in place: the reply names what blocks it instead
    // of the reason.
    engine->config = [] {
        Config config;
        config.onlyOnPower = true;
        return config;
    }();
    engine->evaluate();
    const Json blocked = answer("status");
    EXPECT_EQ(blocked["blocked_by"], "Only on power");
    EXPECT_FALSE(blocked.contains("reason"));
}

// The week's lid-closed sessions, those of the last seven days before the reply; the key of what the savings saved
// follows whether the battery controller keeps a running total of the load.
TEST_F(CommandCenterTest, TheWeeksSavingsSumTheLastSevenDays)
{
    const Json empty = answer("status")["estimated_savings_this_week"];
    EXPECT_EQ(empty, (Json{{"full_charges_equivalent", 0}, {"by_slowing_apps_wh", 0}, {"by_sleeping_when_done_wh", 0},
                           {"slept_minutes", 0}, {"sessions", 0}}));

    const auto session = [](Time date, double whSaved, double whAvoided, double sleptMinutes) {
        // The parameters come in another order than the fields: whAvoided is third here but
        // follows sleptMinutes in the struct, so the designated names matter.
        return SavingsStats::Session{.date = date, .whSaved = whSaved, .sleptMinutes = sleptMinutes,
                                     .whAvoided = whAvoided, .startPercent = std::nullopt,
                                     .endPercent = std::nullopt, .agent = std::nullopt};
    };
    SavingsStats stats;
    // The reply is built a second after the request: the first is seven days and one second before it.
    stats.sessions = {session(now() - std::chrono::days(7), 100, 100, 600), session(now() - 48h, 10, 0, 0.5),
                      session(now() - 1h, 3.456, 1.234, 90.9)};
    engine->stats = stats;
    engine->fullWh = 50;
    accumulating();
    // Two sessions count: 10 + 3.456 = 13.456 Wh saved and 1.234 Wh avoided, together 14.69 Wh or
    // 0.29 of a 50 Wh charge. Minutes are rounded after adding: 0.5 + 90.9 = 91.4 gives 91, while
    // rounding each first would give 92.
    EXPECT_EQ(answer("status")["estimated_savings_this_week"],
              (Json{{"full_charges_equivalent", 0.29}, {"vs_lid_open_wh", 13.46}, {"by_sleeping_when_done_wh", 1.23},
                    {"slept_minutes", 91}, {"sessions", 2}}));

    // Less than one Wh for a full charge, when it is not known, counts as one.
    engine->fullWh = 0.5;
    // With no controller there is no running total, so the same 13.46 moves to the other key.
    // Dividing by 0.5 Wh would have given 29.38 charges instead of 14.69.
    batteryController.controller.reset();
    EXPECT_EQ(answer("status")["estimated_savings_this_week"],
              (Json{{"full_charges_equivalent", 14.69}, {"by_slowing_apps_wh", 13.46},
                    {"by_sleeping_when_done_wh", 1.23}, {"slept_minutes", 91}, {"sessions", 2}}));
}

// The sessions and blockers of the engine's latest agent sampling: the status command takes no sample of its own.
TEST_F(CommandCenterTest, AgentSessionsAndIgnoredSleepBlockers)
{
    // The reply is built a second after the request: these times are 19.9 s, 20 s and 3 min 5 s before it.
    auto project = agentSession("claude-code", "Claude Code", now() - 18900ms);
    project.project = "quorvello";
    project.instances = 2;
    project.toolRunning = true;
    // The id's prefix decides the kind: "app:" gives app, "request:" gives sleep_request, and the
    // others here, "custom:" included, give agent. Aider, idle for one second, is working, while
    // Blender at exactly 20 s is not. 185 s make 3 whole minutes, and Time::min() gives -1 instead
    // of a huge age.
    agents.sessions = {project,
                        agentSession("app:/Applications/Blender.app", "Blender", now() - 19s),
                        agentSession("request:caffeinate", "caffeinate", now() - 184s),
                        agentSession("claude-app", "Claude app", Time::min()),
                        agentSession("custom:Aider", "Aider", now())};
    agents.blockers = {{.pid = 77, .process = "zoom.us", .name = "Call", .since = now() - 1h}};
    engine->sampleWatchers();
    const int samples = agents.samples;

    const Json reply = answer("status");
    EXPECT_EQ(agents.samples, samples);
    const Json expected = {
        {{"name", "Claude Code"}, {"kind", "agent"}, {"working", true}, {"idle_minutes", 0}, {"project", "quorvello"},
         {"instances", 2}, {"running_command", true}},
        {{"name", "Blender"}, {"kind", "app"}, {"working", false}, {"idle_minutes", 0}, {"project", ""},
         {"instances", 1}, {"running_command", false}},
        {{"name", "caffeinate"}, {"kind", "sleep_request"}, {"working", false}, {"idle_minutes", 3}, {"project", ""},
         {"instances", 1}, {"running_command", false}},
        {{"name", "Claude app"}, {"kind", "agent"}, {"working", false}, {"idle_minutes", -1}, {"project", ""},
         {"instances", 1}, {"running_command", false}},
        {{"name", "Aider"}, {"kind", "agent"}, {"working", true}, {"idle_minutes", 0}, {"project", ""},
         {"instances", 1}, {"running_command", false}},
    };
    EXPECT_EQ(reply["watching"], expected);
    EXPECT_EQ(reply["ignored_sleep_blockers"], (Json{{{"process", "zoom.us"}, {"since", "2025-03-01T11:00:00Z"}}}));
}

// A figure that is no number must not turn the whole reply file into "{}", and text from processes that is no
// UTF-8 must not stop it from being written.
TEST_F(CommandCenterTest, AReplyWithFiguresThatAreNoNumbersAndBrokenNamesIsStillWritten)
{
    engine->systemWatts = std::numeric_limits<double>::quiet_NaN();
    auto reading = onBattery(50);
    reading.watts = std::numeric_limits<double>::infinity();
    engine->battery = reading;
    // The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character whose second byte
    // is missing; each becomes one U+FFFD in the reply.
    auto broken = agentSession("custom:x", "Agent\xff", now());
    broken.project = "dir\xc3";
    agents.sessions = {broken};
    // The status command reads only the latest sampling, so the broken session has to be sampled
    // before the request is sent.
    engine->sampleWatchers();

    LocalNotifications notifications;
    // The receiver passes the parsed request on to the command center with its own reply callback,
    // through which the answer reaches the file read below.
    const RequestReceiver receiver(notifications, loop, [this](const std::string& cmd, Json args, auto reply) {
        center->handle(cmd, std::move(args), std::move(reply));
    });
    receiver.receive(Json{{"id", "S-1"}, {"cmd", "status"}}.dump());
    loop.advance(1s);
    const auto written = JsonText::parse(readText(Wire::replyFile("S-1")));
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["ok"], true);
    EXPECT_EQ((*written)["system_watts"], nullptr);
    EXPECT_EQ((*written)["battery"]["watts"], nullptr);
    EXPECT_EQ((*written)["watching"][0]["name"], "Agent\uFFFD");
    EXPECT_EQ((*written)["watching"][0]["project"], "dir\uFFFD");
}

} // namespace
} // namespace quorvello
