#include "engine/EngineTest.h"

#include "platform/HostName.h"
#include "platform/StateFiles.h"

#include <sched.h>
#include <unistd.h>

namespace quorvello {
namespace {

using testing::agentSession;
using testing::EngineTest;
using testing::readText;
using namespace std::chrono_literals;

Hold hold(const std::string& reason)
{
    Hold made;
    made.id = reason.substr(0, 4);
    made.reason = reason;
    return made;
}

SavingsStats::Session saved(Time date, double closedMinutes, double whSaved, double whAvoided)
{
    SavingsStats::Session session;
    session.date = date;
    session.closedMinutes = closedMinutes;
    session.whSaved = whSaved;
    session.whAvoided = whAvoided;
    return session;
}

// The phone's snapshot of a Mac with a lid, whose engine decides without touching the system and whose scheduled
// wakes are set up; each test sets the state it shows and compares the snapshot with the file of that state.
struct SnapshotTest : EngineTest {
    SnapshotTest()
    {
        power.properties["AppleClamshellState"] = false;
        engine = deciding();
        engine->wakeReady = true;
    }
    std::shared_ptr<Engine> engine;

    void settings(const std::function<void(Config&)>& change)
    {
        Config next = engine->config.get();
        change(next);
        engine->apply(next, false);
    }
    // The snapshot as the phone gets it, pretty-printed, compared with tests/engine/golden/<state>.json. The host
    // name is this computer's own: checked here, and written as "<host>" in the files.
    void expectGolden(const std::string& state) const
    {
        Json snapshot = engine->panelJSON();
        EXPECT_EQ(snapshot["host"], HostName::localized());
        snapshot["host"] = "<host>";
        EXPECT_EQ(JsonText::pretty(snapshot) + "\n",
                  readText(std::string(QUORVELLO_SNAPSHOT_GOLDEN) + "/" + state + ".json"));
    }
};

TEST_F(SnapshotTest, AnIdleMacWithoutABattery)
{
    expectGolden("no-battery");
}

TEST_F(SnapshotTest, ChargingWithAgentsHoldsAWarningAndAShortWeek)
{
    settings([&](Config& c) {
        c.watchedApps = {{"/Applications/Blender.app", "Blender"}};
        c.trackOnly = {"custom:nightly"};
        c.wakeAt = unixSeconds(*IsoTime::parse("2025-03-02T07:30:00Z"));
        c.checkInMinutes = 30;
    });
    engine->wakeReady = false;
    engine->holding = true;
    engine->holdReason = "Claude Code is working";
    engine->holds = {hold("Build the release"), hold("Asked to stay awake")};
    auto claude = agentSession("claude-code", "Claude Code", now() - 5s);
    claude.instances = 2;
    claude.state = AgentState::working;
    engine->sessions = {claude, agentSession("request:caffeinate", "caffeinate", now()),
                        agentSession("custom:nightly", "nightly", now() - 10min)};
    engine->warning = "Couldn't switch sleep off";
    engine->battery = BatteryReading{.percent = 42, .watts = 0, .onAC = true, .charging = true, .minutesLeft = {}};
    engine->systemWatts = 9.96;
    engine->stats = SavingsStats{.sessions = {saved(now() - 1h, 45, 1, 0.5)}, .allTimeWhSaved = 1, .allTimeWhAvoided = 0.5};
    StateFiles::writeAtomically("{}", StateFiles::file("auto-approve.json"));
    expectGolden("charging");
}

TEST_F(SnapshotTest, OnTheChargerAtHalfAWattWithoutCharging)
{
    settings([](Config& c) {
        c.mode = Mode::off;
        c.preset = Preset::longest;
    });
    engine->battery = BatteryReading{.percent = 16, .watts = 0.5, .onAC = true, .charging = false, .minutesLeft = {}};
    // 1% above the floor of 102 Wh at 0.5 W: 2.04 h, as long as with the lid open.
    engine->fullWh = 102;
    expectGolden("plugged-draining");
}

TEST_F(SnapshotTest, DrainingWithTheLidClosedAndAWeekOfSavings)
{
    accumulating();
    engine->lidClosed = true;
    engine->holding = true;
    engine->holdReason = "Codex is working";
    auto codex = agentSession("codex", "Codex", now() - 3s);
    codex.state = AgentState::waiting;
    engine->sessions = {codex};
    engine->battery = BatteryReading{.percent = 65, .watts = 12, .onAC = false, .charging = false, .minutesLeft = {}};
    engine->systemWatts = 12.25;
    engine->openDraw = 15;
    // 50% above the floor of 50.225 Wh at 12.25 W: 2.05 h.
    engine->fullWh = 50.225;
    SavingsStats stats;
    for (int day = 0; day < 12; ++day)
        stats.sessions.push_back(saved(now() - day * 12h - 1h, 150, 10, 2.4));
    stats.sessions.push_back(saved(now() - 8 * 24h, 600, 100, 100));
    engine->stats = stats;
    expectGolden("draining-week");
}

TEST_F(SnapshotTest, APowerTestRunningWithTheReasonTheLastOneStopped)
{
    accumulating();
    settings([&](Config& c) {
        c.mode = Mode::on;
        c.alwaysUntil = unixSeconds(now() + 90min);
    });
    engine->lidClosed = true;
    engine->powerTestRunning = true;
    engine->powerTestAborted = "The lid opened while the test ran.";
    engine->powerEffects = {{"total", 3.25}, {"apps", 1.04}, {"screen", 0.049}};
    engine->powerUnclear = {"screen", "audio"};
    engine->battery = BatteryReading{.percent = 100, .watts = 0, .onAC = true, .charging = false, .minutesLeft = {}};
    engine->systemWatts = 0.05;
    expectGolden("power-test");

    engine->powerTestRunning = false;
    const Json after = engine->panelJSON();
    EXPECT_EQ(after["powerTestAborted"], "The lid opened while the test ran.");
    EXPECT_EQ(after["canMeasure"], true) << "closed, holding, no test, and the controller keeps its total";
}

// Besides the engine's warning, what lasts until it is mended: sleep asked for but not switched off, and settings
// that could not be saved; the refusal once, when it is the warning already.
TEST_F(SnapshotTest, TheWarningsHoldWhatLastsUntilItIsMended)
{
    const std::string why = "Quorvello couldn't write to its folder (Read-only file system), so it didn't switch sleep "
                            "off: closing the lid would sleep the Mac.";
    const std::string unsaved = "Couldn't save the settings: Read-only file system. The change holds until Quorvello "
                                "quits.";
    engine->holding = false;
    engine->holdFailure = Engine::HoldFailure{now(), why, "Quorvello couldn't write to its folder", true};
    engine->settingsStore.unsaved = unsaved;
    const std::string release = "Couldn't switch sleep back on yet; Quorvello keeps trying.";
    engine->warning = release;
    const Json snapshot = engine->panelJSON();
    EXPECT_EQ(snapshot["warnings"], Json::array({release, why, unsaved}));
    EXPECT_EQ(snapshot["detail"], "Quorvello couldn't write to its folder");
    engine->warning = why;
    EXPECT_EQ(engine->panelJSON()["warnings"], Json::array({why, unsaved}));
}

TEST_F(SnapshotTest, AComputerWithoutAHostNameIsAMac)
{
    if (::unshare(CLONE_NEWUTS) != 0)
        GTEST_SKIP() << "a host name of the test's own needs root";
    ASSERT_EQ(::sethostname("", 0), 0);
    EXPECT_EQ(engine->panelJSON()["host"], "Mac");
    ASSERT_EQ(::sethostname("build-mini", 10), 0);
    EXPECT_EQ(engine->panelJSON()["host"], "build-mini");
}

} // namespace
} // namespace quorvello
