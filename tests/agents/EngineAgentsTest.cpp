// The engine's agent sampling on virtual time: what a fake sampler finds, with the hook states of real event files
// in the test's state folder laid over it, the stamps of the last agent seen, the waits announced and the stretches
// of work reported finished.
#include "engine/EngineTest.h"

#include <cmath>

namespace quorvello {
namespace {

using testing::agentSession;
using testing::EngineTest;
using testing::writeText;
using namespace std::chrono_literals;

// One call of onFinished kept as a value, so that whole lists of reports compare with ==. The
// minutes must match exactly, which is why expected values are written as seconds divided by 60
// and not as rounded decimals.
struct Finished {
    std::string name;
    double minutes = 0;
    bool gone = false;
    std::optional<AgentState> state;
    bool operator==(const Finished&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Finished& f)
{
    return out << f.name << " after " << f.minutes << " min" << (f.gone ? ", gone" : "") << ", state "
               << (f.state ? storedWord(*f.state) : "none");
}

Time after(Time origin, double seconds)
{
    return origin + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

struct EngineAgentsTest : EngineTest {
    // The engine's clock: its loop, and with it the tick, stands still, so only the test samples.
    VirtualLoop clock{now()};
    const Time start = clock.now();
    // Initialised after the clock because started() hands the clock to the engine; members are set
    // up in the order they are declared.
    std::shared_ptr<Engine> engine = started(false);
    std::vector<std::string> needsYou;
    std::vector<Finished> finished;

    // Makes an engine on the fixture's clock whose reports land in needsYou and finished. Both
    // lists belong to the fixture, so a test that swaps in another engine goes on with the same
    // lists.
    std::shared_ptr<Engine> started(bool passive)
    {
        auto made = startOn(clock, loop, passive);
        made->onNeedsYou = [this](const std::string& name) { needsYou.push_back(name); };
        made->onFinished = [this](const std::string& name, double minutes, bool gone, std::optional<AgentState> state) {
            finished.push_back({name, minutes, gone, state});
        };
        return made;
    }
    Time at(double seconds) const { return after(start, seconds); }
    // Samples at `seconds` after the start, finding these sessions.
    void sampleAt(double seconds, std::vector<AgentSession> found)
    {
        // Advances by the distance still to go, so the argument counts from the start and not from
        // the last sampling: after sampleAt(10), sampleAt(11) moves the clock by 1 s. Calls in one
        // test therefore go in rising order, and a repeated time leaves the clock where it is.
        clock.advance(at(seconds) - clock.now());
        agents.sessions = std::move(found);
        engine->sampleWatchers();
    }
    // The latest state of one Claude Code session, as its hooks record it.
    static void hookReports(const std::string& session, AgentState state, Time since,
                            const std::string& agent = "claude-code")
    {
        AgentEvent event;
        event.agent = agent;
        event.session = session;
        event.state = state;
        event.at = unixSeconds(since);
        // The path is made from agent and session alone, so a later report for the same session
        // replaces the earlier one.
        writeText(AgentEvents::file(agent, session), event.toJson().dump());
    }
    static AgentSession claude(Time lastActive) { return agentSession("claude-code", "Claude Code", lastActive); }
    const AgentSession& first() const { return engine->sessions->at(0); }
};

TEST_F(EngineAgentsTest, TheSamplerIsAskedWithTheSettingsAndAskedAgainWhenItsListsChange)
{
    Config config;
    config.watchedApps = {{"/Applications/Blender.app", "Blender"}};
    config.countRequests = false;
    // The three idle draws cover a missing value, an explicit zero and an ordinary number. The
    // missing one becomes 0.05 below, so zero must not be treated as missing.
    config.customAgents = {{"bot", {"bot", "bot-cli"}, std::nullopt}, {"still", {"still"}, 0.0}, {"hot", {"h"}, 0.3}};
    engine->apply(config, false);
    EXPECT_EQ(agents.watched, config.watchedApps);
    EXPECT_FALSE(agents.requests);
    ASSERT_EQ(agents.extraKinds.size(), 3u);
    const AgentKind bot{"custom:bot", "bot", {"bot", "bot-cli"}, {}, {}, 0.05};
    EXPECT_EQ(agents.extraKinds[0], bot);
    EXPECT_EQ(agents.extraKinds[1].idleWatts, 0) << "a custom agent's 0 W stays 0";
    EXPECT_EQ(agents.extraKinds[2].idleWatts, 0.3);

    struct Row {
        const char* change;
        std::function<void(Config&)> edit;
        bool samples;
    };
    const Row rows[] = {
        {"watchedApps", [](Config& c) { c.watchedApps.push_back({"ffmpeg", "ffmpeg"}); }, true},
        {"countRequests", [](Config& c) { c.countRequests = true; }, true},
        {"customAgents", [](Config& c) { c.customAgents.pop_back(); }, true},
        {"trackOnly", [](Config& c) { c.trackOnly.push_back("codex"); }, false},
        {"countClaudeApp", [](Config& c) { c.countClaudeApp = false; }, false},
    };
    // Each row edits the configuration the previous one left, and the difference of the counter
    // shows what that single change set off.
    for (const Row& row : rows) {
        const int before = agents.samples;
        Config next = engine->config.get();
        row.edit(next);
        engine->apply(next, false);
        EXPECT_EQ(agents.samples - before, row.samples ? 1 : 0) << row.change;
    }
}

TEST_F(EngineAgentsTest, OnlyCountedSessionsMoveTheStamps)
{
    auto requester = agentSession("request:caffeinate", "caffeinate", start);
    auto claudeApp = agentSession("claude-app", "Claude app", start);
    claudeApp.kind = AgentKind::claudeApp();
    struct Row {
        const char* what;
        AgentSession session;
        bool countClaudeApp;
        bool seen;
        bool worked;
    };
    // Work means busy less than 20 s before the sampling: 19.9 s still moves lastWork, 20 s
    // doesn't. A session that was never busy is still seen, so it moves lastSeen alone, and a
    // session left out of the count moves neither.
    const Row rows[] = {
        {"busy now", claude(start), true, true, true},
        {"busy 19.9 s ago", claude(start - 19900ms), true, true, true},
        {"busy 20 s ago", claude(start - 20s), true, true, false},
        {"never busy", claude(Time::min()), true, true, false},
        {"track-only", agentSession("codex", "Codex", start), true, false, false},
        {"a requester", requester, true, false, false},
        {"the Claude app, not counted", claudeApp, false, false, false},
        {"the Claude app, counted", claudeApp, true, true, true},
    };
    for (const Row& row : rows) {
        Config config;
        config.trackOnly = {"codex"};
        config.countClaudeApp = row.countClaudeApp;
        engine->apply(config, false);
        // Cleared for each row because a sampling without a counted session leaves old stamps
        // standing, and the previous row's would pass for this one's.
        engine->lastSeen = std::nullopt;
        engine->lastWork = std::nullopt;
        agents.sessions = {row.session};
        engine->sampleWatchers();
        EXPECT_EQ(engine->sessions.get(), agents.sessions) << row.what << ": stored as found";
        // The clock stands at start throughout. lastSeen is stamped with the time of the sampling,
        // while lastWork below takes the session's own last activity.
        const Engine::AgentSighting sighting{start, row.session.kind.name};
        EXPECT_EQ(engine->lastSeen.get(), row.seen ? std::optional(sighting) : std::nullopt) << row.what;
        const Engine::AgentSighting work{row.session.lastActive, row.session.kind.name};
        EXPECT_EQ(engine->lastWork.get(), row.worked ? std::optional(work) : std::nullopt) << row.what;
    }
}

TEST_F(EngineAgentsTest, TheStampsNameTheLastCountedSessionAndOutliveTheSessions)
{
    agents.blockers = {{.pid = 70, .process = "zoom.us", .name = "Call", .since = start - 7h}};
    // Claude Code was busy last, yet Codex takes lastWork: both are within 20 s, and the later
    // place in the list decides, not the later time. Aider, idle for an hour, can take lastSeen
    // only.
    sampleAt(0,
             {claude(start), agentSession("codex", "Codex", start - 5s), agentSession("aider", "Aider", start - 1h)});
    EXPECT_EQ(engine->lastSeen.get(), (Engine::AgentSighting{start, "Aider"})) << "the last in list order";
    EXPECT_EQ(engine->lastWork.get(), (Engine::AgentSighting{start - 5s, "Codex"})) << "the last of those at work";
    EXPECT_EQ(engine->blockers.get(), agents.blockers);

    sampleAt(10, {});
    EXPECT_TRUE(engine->sessions->empty());
    EXPECT_EQ(engine->lastSeen.get(), (Engine::AgentSighting{start, "Aider"}));
    EXPECT_EQ(engine->lastWork.get(), (Engine::AgentSighting{start - 5s, "Codex"}));
}

TEST_F(EngineAgentsTest, HookStatesSetTheAgentsLastActivity)
{
    // Where lastActive comes from once the hook state is applied: the time of the sampling, the
    // time of the event, or what the sampler measured on the processes.
    enum class Becomes { now, eventTime, measured };
    struct Row {
        const char* what;
        AgentState state;
        Duration eventAge;
        bool toolRunning;
        Becomes lastActive;
    };
    // A wait counts as activity for less than 1800 s: at 1799 s lastActive is moved to now, at
    // 1800 s the measured time stays. A finished or idle event sets the time only while no tool
    // runs; with a running tool the measurement is kept.
    const Row rows[] = {
        {"working", AgentState::working, 40s, false, Becomes::now},
        {"a fresh wait", AgentState::waiting, 1799s, false, Becomes::now},
        {"a wait of half an hour", AgentState::waiting, 1800s, false, Becomes::measured},
        {"finished", AgentState::finished, 40s, false, Becomes::eventTime},
        {"finished while a tool runs", AgentState::finished, 40s, true, Becomes::measured},
        {"idle", AgentState::idle, 3min, false, Becomes::eventTime},
        {"idle while a tool runs", AgentState::idle, 3min, true, Becomes::measured},
    };
    for (const Row& row : rows) {
        // The processes were last busy before the event, so that a wait is not taken as answered.
        const Time event = start - row.eventAge;
        // Ten seconds before the event, so the three outcomes can be told apart: for an event 40 s
        // old they are start, start - 40 s and start - 50 s.
        auto found = claude(event - 10s);
        found.toolRunning = row.toolRunning;
        hookReports("s1", row.state, event);
        sampleAt(0, {found});
        EXPECT_EQ(first().state, row.state) << row.what;
        EXPECT_EQ(first().stateSince, event) << row.what;
        const Time expected = row.lastActive == Becomes::now         ? start
                              : row.lastActive == Becomes::eventTime ? event
                                                                     : found.lastActive;
        EXPECT_EQ(first().lastActive, expected) << row.what;
    }
}

TEST_F(EngineAgentsTest, WithoutEventFilesTheSessionsStayAsFoundAndTheRememberedWaitsUntrimmed)
{
    std::set<std::string> many;
    for (int i = 0; i < 51; ++i)
        many.insert("claude-code@" + std::to_string(i));
    engine->announcedWaits = many;
    auto found = claude(start - 1min);
    found.toolRunning = true;
    sampleAt(0, {found, agentSession("request:caffeinate", "caffeinate", start)});
    EXPECT_EQ(engine->sessions.get(), agents.sessions);
    EXPECT_EQ(engine->announcedWaits->size(), 51u);

    // Event files now exist, so sampling the same sessions again goes through the hook step, which
    // also trims the remembered waits. The second file names the requester as its agent, and its
    // state must still not reach that session.
    hookReports("s1", AgentState::finished, start - 2min);
    hookReports("s2", AgentState::working, start, "request:caffeinate");
    sampleAt(10, agents.sessions);
    EXPECT_TRUE(engine->announcedWaits->empty()) << "more than 50 remembered waits are forgotten";
    EXPECT_EQ(engine->sessions->at(1).state, std::nullopt) << "requesters have no hooks";
}

TEST_F(EngineAgentsTest, AWaitIsAnnouncedOnceAndOnlyWhenThePersonMayBeAway)
{
    // With something held awake the person may have walked off, which is one of the two conditions
    // for an announcement; a closed lid is the other.
    engine->holding = true;
    hookReports("s1", AgentState::waiting, start);
    // Two processes of one agent kind, as a sampler that does not merge them would find them.
    auto second = claude(Time::min());
    second.pid = 2;
    sampleAt(1, {claude(Time::min()), second});
    EXPECT_EQ(needsYou, std::vector<std::string>{"Claude Code"}) << "one wait of one kind";
    sampleAt(11, agents.sessions);
    EXPECT_EQ(needsYou.size(), 1u);

    // A wait begun while the lid is open and nothing is kept awake stays unannounced for good.
    engine->holding = false;
    hookReports("s1", AgentState::waiting, at(20));
    sampleAt(21, agents.sessions);
    // Closing the lid afterwards changes nothing, because the wait begun at 20 s was settled when
    // it was first sampled at 21 s.
    engine->lidChanged(true);
    sampleAt(31, agents.sessions);
    EXPECT_EQ(needsYou.size(), 1u);
    // A newer wait is another one.
    hookReports("s1", AgentState::waiting, at(40));
    // Nothing is held awake here, but the lid is still closed from the step above, and that alone
    // is enough to announce.
    sampleAt(41, agents.sessions);
    EXPECT_EQ(needsYou, (std::vector<std::string>{"Claude Code", "Claude Code"}));

    // A wait of over half an hour is announced, yet no longer counts as activity.
    hookReports("s1", AgentState::waiting, start - 1h);
    engine->announcedWaits = {};
    sampleAt(50, {claude(start - 2h)});
    EXPECT_EQ(needsYou.size(), 3u);
    EXPECT_EQ(first().lastActive, start - 2h);
}

// Stretches of work, each a run of samplings: when, and the sessions found then, by when each was
// last busy (seconds from the start; none: never). Reports are checked after every sampling.
TEST_F(EngineAgentsTest, AStretchOfWorkIsReportedOnceWhenItHasEnded)
{
    struct Found {
        std::string kind;
        std::optional<double> busyAt;
    };
    struct Step {
        double at;
        std::vector<Found> found;
        std::vector<Finished> reported;
    };
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
    };
    const std::map<std::string, std::string> names = {{"claude-code", "Claude Code"},
                                                      {"codex", "Codex"},
                                                      {"request:caffeinate", "caffeinate"},
                                                      {"claude-app", "Claude app"}};
    // A stretch ends at the first sampling that finds the kind quiet, not at its last busy moment.
    // In the second scenario the agent was busy only at 0 s, but the sampling at 70 s is the first
    // to find it idle for 20 s or more, so the stretch lasts 70 s. The report comes 120 s after
    // that: not at 189 s, but at 190 s. In the third, work at 170 s falls 100 s into the wait and
    // revives the stretch, which then runs to 280 s and is reported at 400 s.
    const Scenario scenarios[] = {
        {"quiet 50 s after its start: too short",
         {{0, {{"claude-code", 0}}, {}}, {50, {{"claude-code", 0}}, {}}, {170, {{"claude-code", 0}}, {}}}},
        {"quiet 70 s after its start: reported at the first sampling 120 s after the quiet",
         {{0, {{"claude-code", 0}}, {}},
          {70, {{"claude-code", 0}}, {}},
          {189, {{"claude-code", 0}}, {}},
          {190, {{"claude-code", 0}}, {{"Claude Code", 70.0 / 60, false, std::nullopt}}},
          {300, {{"claude-code", 0}}, {}}}},
        {"busy again within 120 s: one stretch from the first start",
         {{0, {{"claude-code", 0}}, {}},
          {70, {{"claude-code", 0}}, {}},
          {170, {{"claude-code", 170}}, {}},
          {200, {{"claude-code", 200}}, {}},
          {280, {{"claude-code", 200}}, {}},
          {400, {{"claude-code", 200}}, {{"Claude Code", 280.0 / 60, false, std::nullopt}}}}},
        {"gone while busy: reported gone, under its remembered name",
         {{0, {{"claude-code", 0}}, {}}, {70, {{"claude-code", 70}}, {}}, {80, {}, {}},
          {200, {}, {{"Claude Code", 80.0 / 60, true, std::nullopt}}}}},
        {"two processes of one kind, busy in turns: one stretch, one report",
         {{0, {{"claude-code", 0}, {"claude-code", std::nullopt}}, {}},
          {90, {{"claude-code", 0}, {"claude-code", 90}}, {}},
          {110, {{"claude-code", 0}, {"claude-code", 90}}, {}},
          {230, {{"claude-code", 0}, {"claude-code", 90}}, {{"Claude Code", 110.0 / 60, false, std::nullopt}}}}},
        {"track-only: reported like any other",
         {{0, {{"codex", 0}}, {}}, {80, {{"codex", 0}}, {}}, {200, {{"codex", 0}}, {{"Codex", 80.0 / 60, false, {}}}}}},
        {"a requester and the uncounted Claude app: never",
         {{0, {{"request:caffeinate", 0}, {"claude-app", 0}}, {}},
          {80, {{"request:caffeinate", 0}, {"claude-app", 0}}, {}},
          {200, {{"request:caffeinate", 0}, {"claude-app", 0}}, {}}}},
    };
    for (const Scenario& scenario : scenarios) {
        // A fresh engine carries no stretch over from the last scenario. The clock is shared and
        // has moved on, so the seconds of the steps count from a new origin.
        clock.advance(10min);
        const Time origin = clock.now();
        agents.sessions.clear();
        engine = started(false);
        Config config;
        config.trackOnly = {"codex"};
        config.countClaudeApp = false;
        engine->apply(config, false);
        for (const Step& step : scenario.steps) {
            std::vector<AgentSession> found;
            for (const Found& f : step.found) {
                const Time busy = f.busyAt ? after(origin, *f.busyAt) : Time::min();
                auto session = agentSession(f.kind, names.at(f.kind), busy);
                if (f.kind == "claude-app")
                    session.kind = AgentKind::claudeApp();
                found.push_back(std::move(session));
            }
            // Emptied before each sampling, so the comparison covers just this step's reports and
            // a second report of the same stretch would show.
            finished.clear();
            clock.advance(after(origin, step.at) - clock.now());
            agents.sessions = std::move(found);
            engine->sampleWatchers();
            EXPECT_EQ(finished, step.reported) << scenario.what << ", at " << step.at << " s";
        }
    }
}

TEST_F(EngineAgentsTest, AnAgentThatStaysButGoesIdleIsReportedWithItsHookState)
{
    hookReports("s1", AgentState::working, start);
    // The processes are never busy in this test, so the stretch is started and carried by the hook
    // states alone.
    sampleAt(0, {claude(Time::min())});
    hookReports("s1", AgentState::finished, at(75));
    // The finished event of 75 s is only 5 s old at 80 s and still counts as work. At 100 s it is
    // 25 s old, so the stretch ends there, and the report is due 120 s later, at 220 s.
    sampleAt(80, {claude(Time::min())});
    EXPECT_EQ(first().lastActive, at(75));
    sampleAt(100, {claude(Time::min())});
    sampleAt(219, {claude(Time::min())});
    EXPECT_TRUE(finished.empty()) << "the stretch went quiet at 100 s";
    sampleAt(220, {claude(Time::min())});
    EXPECT_EQ(finished, (std::vector<Finished>{{"Claude Code", 100.0 / 60, false, AgentState::finished}}));
}

TEST_F(EngineAgentsTest, APassiveEngineSetsNoHookStatesAndReportsNothing)
{
    engine = started(true);
    engine->holding = true;
    hookReports("s1", AgentState::waiting, start);
    sampleAt(0, {claude(start)});
    EXPECT_EQ(first().state, std::nullopt);
    EXPECT_TRUE(engine->agentEvents->empty());
    // At 80 s the last activity is long enough ago for the stretch to wait in idlePending. At 200
    // s, 120 s later, it is taken out again, but no report reaches onFinished.
    sampleAt(80, {claude(start)});
    EXPECT_EQ(engine->idlePending->size(), 1u) << "the stretch is still followed";
    sampleAt(200, {claude(start)});
    EXPECT_TRUE(engine->idlePending->empty());
    EXPECT_TRUE(needsYou.empty());
    EXPECT_TRUE(finished.empty());
}

} // namespace
} // namespace quorvello
