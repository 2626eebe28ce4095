// Agent sampling over process tables, running applications and power assertions of the test's own, on virtual time,
// and over real processes that start, replace their program and end between two samples.
#include "agents/AgentWatcher.h"

#include "FakeComputer.h"
#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// The fake energy counter runs in billionths of a joule: 1.5 J is 1'500'000'000.
constexpr double billion = 1e9;

// Tests change the inherited process table, clock, applications and assertions, and the watcher
// learns of it at the next sample. The first sample has no interval to measure over, so a test of
// power samples once before it spends energy.
struct AgentWatcherTest : ::testing::Test, testing::FakeComputer {
    testing::TempHome home;
    ProcessPass processes;
    // Two seconds is the shortest interval over which power is measured. The 10 s steps of
    // sampleAfter lie well above it.
    AgentWatcher watcher{2s};

    // Microseconds since 1970 of a time `ago` before now.
    std::uint64_t startedAgo(Duration ago) const
    {
        // The age is counted from the virtual time of the call, so a process grows older as a test
        // advances the clock.
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>((clock.now() - ago).time_since_epoch()).count());
    }
    // Calling this again for a pid replaces its parent, start, name, path and arguments but keeps
    // the energy counter and working directory, so a test that reuses a pid sets the counter
    // itself. The returned reference is for such extra fields.
    FakeProcessTable::Process& run(pid_t pid, pid_t parent, const std::string& path, Duration ago = 1h,
                                   std::vector<std::string> arguments = {})
    {
        auto& process = table.processes[pid];
        process.parent = parent;
        process.start = startedAgo(ago);
        // Cut to 15 characters, the length Linux keeps of a process name.
        process.name = path.substr(path.rfind('/') + 1, 15);
        process.path = path;
        process.arguments = std::move(arguments);
        return process;
    }
    void spend(pid_t pid, double watts, Duration over)
    {
        // Watts times seconds gives joules: 0.1 W over 10 s is 1 J, which adds 1'000'000'000. at()
        // makes an unknown pid fail instead of quietly adding a process.
        table.processes.at(pid).energy +=
            static_cast<std::uint64_t>(std::llround(watts * std::chrono::duration<double>(over).count() * billion));
    }
    // Every process draws its watts for 10 s, then the watcher samples.
    void sampleAfter(const std::vector<std::pair<pid_t, double>>& draws, const std::vector<WatchedApp>& custom = {},
                     bool requests = true, const std::vector<AgentKind>& extraKinds = {})
    {
        // The energy has to be in the counters before the sample reads them. A process not listed
        // draws nothing in these 10 s.
        for (const auto& [pid, watts] : draws)
            spend(pid, watts, 10s);
        clock.advance(10s);
        watcher.sample(processes.now(), custom, requests, extraKinds);
    }
    // Gives the first session of the kind, or null. The pointer leads into the watcher's list, so
    // look the session up again after another sample.
    const AgentSession* session(std::string_view kind) const
    {
        const auto& all = watcher.sessions();
        auto found = std::ranges::find(all, kind, [](const AgentSession& s) { return s.kind.id; });
        return found == all.end() ? nullptr : &*found;
    }
    // An assertion in the platform's keys; no start time when `ago` is not given.
    void hold(pid_t pid, const std::string& name, std::optional<Duration> ago,
              const std::string& type = "PreventUserIdleSystemSleep")
    {
        // The process must have been added by run() before, because looking up an unknown pid here
        // would create an entry without a name.
        Json assertion = {{"AssertType", type}, {"AssertName", name}, {"Process Name", table.processes[pid].name}};
        if (ago)
            assertion["AssertStartWhen"] = unixSeconds(clock.now() - *ago);
        (*assertions.assertions)[std::to_string(pid)].push_back(assertion);
    }
};

TEST_F(AgentWatcherTest, AgentsAreTheOutermostProcessesOfTheirKindAndTheirTreesPowerCountsForEachRootAbove)
{
    // The tree is zsh 5, below it claude 10, and below that a second claude 11 and codex 12.
    run(5, 1, "/bin/zsh");
    run(10, 5, "/usr/local/bin/claude", 1h);
    run(11, 10, "/usr/local/bin/claude", 1h);
    run(12, 10, "/usr/local/bin/codex", 50min);
    watcher.sample(processes.now(), {}, true, {});
    ASSERT_EQ(watcher.sessions().size(), 2u);
    EXPECT_EQ(watcher.sessions()[0].watts, 0) << "the first sample has no interval";

    // Claude gets 0.1 + 0.2 + 0.3 = 0.6 W for its whole tree. Codex is a root of its own kind as
    // well, so its 0.3 W appears in both sessions.
    sampleAfter({{10, 0.1}, {11, 0.2}, {12, 0.3}});
    const AgentSession* claude = session("claude-code");
    const AgentSession* codex = session("codex");
    ASSERT_TRUE(claude && codex);
    EXPECT_EQ(claude->pid, 10) << "the inner claude is part of the outer one";
    EXPECT_DOUBLE_EQ(claude->watts, 0.6);
    EXPECT_EQ(codex->pid, 12);
    EXPECT_DOUBLE_EQ(codex->watts, 0.3);
    EXPECT_TRUE(claude->toolRunning) << "codex, started ten minutes after claude, is its tool";
    EXPECT_FALSE(codex->toolRunning);
    EXPECT_EQ(claude->id(), "claude-code#10");
    // The shell is protected as an ancestor of an agent, although it belongs to no session.
    EXPECT_EQ(watcher.protectedPids(), (std::set<pid_t>{5, 10, 11, 12})) << "the shell above, never pid 1";
}

TEST_F(AgentWatcherTest, InstancesOfOneKindMergeIntoTheFirstMet)
{
    run(20, 1, "/usr/local/bin/claude");
    run(30, 1, "/usr/local/bin/claude").workingDirectory = "/work/alpha";
    watcher.sample(processes.now(), {}, true, {});
    // Claude's idle limit is 0.02 W, so 20 stays idle at 0.01 W and 30 is busy at 0.03 W. The
    // merged session adds both to 0.04 W.
    sampleAfter({{20, 0.01}, {30, 0.03}});
    ASSERT_EQ(watcher.sessions().size(), 1u);
    const AgentSession& merged = watcher.sessions()[0];
    EXPECT_EQ(merged.pid, 20);
    EXPECT_EQ(merged.instances, 2);
    EXPECT_DOUBLE_EQ(merged.watts, 0.04);
    EXPECT_EQ(merged.lastActive, clock.now()) << "the later of the two: 30 is busy, 20 idle";
    EXPECT_EQ(merged.project, "alpha") << "from the first that has one";
}

TEST_F(AgentWatcherTest, AProcessCountsFromItsSecondSightingInATree)
{
    run(10, 1, "/bin/sh");   // becomes claude later by running it: known, but in no tree at the first sample
    // This puts 18,000 J on the counter, which would show as 1800 W if the whole of it were
    // counted over the next 10 s.
    spend(10, 5, 1h);
    watcher.sample(processes.now(), {}, true, {});

    clock.advance(10s);
    // A changed path with the same pid and start time is what exec() looks like from outside.
    table.processes[10].path = "/usr/local/bin/claude";
    // Its 0.1 J would show as 0.01 W over the interval if it were counted.
    run(12, 10, "/usr/bin/cc", 5s).energy = 100'000'000;   // born in the interval
    watcher.sample(processes.now(), {}, true, {});
    ASSERT_EQ(watcher.sessions().size(), 1u);
    EXPECT_EQ(watcher.sessions()[0].watts, 0)
        << "10 is met in a tree for the first time and 12 was born since: what either used before is not measured";

    sampleAfter({{10, 0.01}, {12, 0.02}});
    EXPECT_DOUBLE_EQ(watcher.sessions()[0].watts, 0.03);
}

// Requests and hook events may ask for a sample many times a second, and an idle agent's CPU time moves in 10 ms
// steps: over a fraction of a second one step looks like work.
TEST_F(AgentWatcherTest, PowerIsMeasuredOverTheShortestIntervalAndSoonerSamplesKeepItWithoutCountingItAgain)
{
    run(10, 1, "/usr/local/bin/claude");
    watcher.sample(processes.now(), {}, true, {});
    // One 10 ms step at 2.5 W per core every 2 s, 0.0125 W, sampled every 0.2 s for 20 s.
    for (int tenth = 1; tenth <= 100; ++tenth) {
        clock.advance(200ms);
        // Each step adds 0.025 J. Over 0.2 s that would be 0.125 W, above claude's limit of 0.02
        // W; over 2 s it is 0.0125 W and stays idle.
        if (tenth % 10 == 3)
            table.processes.at(10).energy += 25'000'000;
        watcher.sample(processes.now(), {}, true, {});
        ASSERT_EQ(session("claude-code")->lastActive, Time::min()) << "at " << tenth * 0.2 << " s";
    }

    // The loop ends after a whole number of 2 s intervals, so this 1 J falls into a new one and
    // gives 0.5 W.
    spend(10, 0.5, 2s);
    clock.advance(2s);
    watcher.sample(processes.now(), {}, true, {});
    const Time busy = clock.now();
    EXPECT_EQ(session("claude-code")->lastActive, busy) << "busy over a whole interval";
    EXPECT_DOUBLE_EQ(session("claude-code")->watts, 0.5);

    // One second is shorter than the interval, so nothing new is measured, and the old figure must
    // not move lastActive forward.
    clock.advance(1s);
    watcher.sample(processes.now(), {}, true, {});
    EXPECT_DOUBLE_EQ(session("claude-code")->watts, 0.5) << "the latest measurement, a second old";
    EXPECT_EQ(session("claude-code")->lastActive, busy) << "counted as work once";
}

TEST_F(AgentWatcherTest, AKindIsBusyOnlyStrictlyAboveItsIdleWatts)
{
    run(10, 1, "/usr/local/bin/claude");
    run(20, 1, "/usr/local/bin/codex");
    run(30, 1, "/usr/local/bin/ollama");
    watcher.sample(processes.now(), {}, true, {});
    // Claude sits exactly on its limit and codex just above the same one, which shows that the
    // comparison is strict. Ollama has a higher limit.
    sampleAfter({{10, 0.02}, {20, 0.0201}, {30, 0.4}});
    EXPECT_EQ(session("claude-code")->lastActive, Time::min()) << "0.02 W is idle";
    EXPECT_EQ(session("codex")->lastActive, clock.now()) << "0.0201 W is busy";
    EXPECT_EQ(session("ollama")->lastActive, Time::min()) << "a model server idles up to 0.5 W";
    EXPECT_EQ(watcher.sessions()[0].kind.id, "codex") << "most recently active first";

    const Time busy = clock.now();
    // Codex spends nothing in this interval, so its time of last activity must come from the
    // earlier sample.
    sampleAfter({{10, 0.03}});
    EXPECT_EQ(session("codex")->lastActive, busy) << "idle now: it keeps its last activity";
}

TEST_F(AgentWatcherTest, ToolsTheAgentStartedKeepItActive)
{
    struct Case {
        const char* what;
        // When the tool started after the agent, and how old it is at the sample that judges it.
        Duration after;
        Duration age;
        double watts;
        bool tool;
    };
    // A tool keeps its agent active if it draws more than 0.05 W, or if it started more than 30 s
    // after the agent and is less than two hours old. The rows stand on both sides of each limit.
    const Case cases[] = {
        {"started with the agent, busy", 20s, 1h, 0.06, true},
        {"started with the agent, at 0.05 W", 20s, 1h, 0.05, false},
        {"30 s after the agent counts as with it", 30s, 1h, 0.0, false},
        {"30 s after the agent, busy", 30s, 1h, 0.06, true},
        {"started later, younger than two hours", 31s, 7199s, 0.0, true},
        {"started later, two hours old", 31s, 7200s, 0.0, false},
        {"started later, two hours old, busy", 31s, 7200s, 0.06, true},
    };
    for (const Case& c : cases) {
        // A new watcher for each case, because the same pids come back with other start times and
        // must not meet sightings from the case before.
        AgentWatcher fresh{2s};
        table.processes.clear();
        // Ten seconds are taken off because the clock moves on by ten before the sample that
        // judges the tool. For 31 s and 7199 s the agent starts at an age of 7220 s and the tool
        // at 7189 s, which becomes 7199 s.
        run(10, 1, "/usr/local/bin/codex", c.age - 10s + c.after);
        run(11, 10, "/usr/bin/cargo", c.age - 10s);
        fresh.sample(processes.now(), {}, true, {});
        spend(11, c.watts, 10s);
        clock.advance(10s);
        fresh.sample(processes.now(), {}, true, {});
        ASSERT_EQ(fresh.sessions().size(), 1u) << c.what;
        EXPECT_EQ(fresh.sessions()[0].toolRunning, c.tool) << c.what;
    }

    AgentWatcher first{2s};
    table.processes.clear();
    run(10, 1, "/usr/local/bin/codex", 10min + 40s);
    // With no power measured yet, the start times decide alone: 40 s after the agent is beyond the
    // 30 s, and ten minutes is below two hours.
    run(11, 10, "/usr/bin/cargo", 10min);
    first.sample(processes.now(), {}, true, {});
    EXPECT_TRUE(first.sessions()[0].toolRunning) << "no previous sample: a tool started 40 s after, 10 minutes ago";
    EXPECT_EQ(first.sessions()[0].lastActive, clock.now());
}

TEST_F(AgentWatcherTest, ACustomAgentTakesProcessesByNameBeforeTheTable)
{
    run(10, 1, "/usr/local/bin/claude");
    // The built-in table knows this program too, so the test shows which of the two is asked
    // first. The custom kind brings its own limit of 0.05 W in place of the table's 0.02 W.
    const AgentKind mine = AgentKind::custom({"Mine", {"claude"}, std::nullopt});
    watcher.sample(processes.now(), {}, true, {mine});
    ASSERT_EQ(watcher.sessions().size(), 1u);
    EXPECT_EQ(watcher.sessions()[0].kind, mine);
    EXPECT_EQ(mine.idleWatts, 0.05);
}

TEST_F(AgentWatcherTest, YoungRequestsAreSessionsWhileTheyCountAndOldOnesBlockers)
{
    run(40, 1, "/Applications/Exporter.app/Contents/MacOS/Exporter");
    run(41, 1, "/Applications/Exporter.app/Contents/MacOS/Exporter");
    run(50, 1, "/Applications/Mail.app/Contents/MacOS/Mail");
    // The limit is six hours, 21600 s: one second less is still young, and exactly six hours is
    // already a blocker.
    hold(40, "Exporting", 21599s);
    hold(41, "Exporting", 10s);
    hold(50, "Syncing", 21600s);

    // With requests off, young requests give no session, but the old one is still reported as a
    // blocker.
    watcher.sample(processes.now(), {}, false, {});
    EXPECT_TRUE(watcher.sessions().empty()) << "young requests do not count";
    ASSERT_EQ(watcher.blockers().size(), 1u);
    EXPECT_EQ(watcher.blockers()[0].id(), "50-Syncing");

    watcher.sample(processes.now(), {}, true, {});
    ASSERT_EQ(watcher.sessions().size(), 1u);
    const AgentSession& request = watcher.sessions()[0];
    EXPECT_EQ(request.kind, AgentKind::requester("Exporter"));
    EXPECT_EQ(request.instances, 2) << "sibling processes of one name";
    EXPECT_EQ(request.detail, "Exporting");
    // The request itself counts as activity at each sample, since its kind has an infinite idle
    // limit and no power could make it busy.
    EXPECT_EQ(request.lastActive, clock.now());
    EXPECT_EQ(watcher.blockers().size(), 1u) << "six hours old blocks whatever counts";
    // Mail is missing here: the process behind a blocker is not protected.
    EXPECT_EQ(watcher.protectedPids(), (std::set<pid_t>{40, 41}));
}

TEST_F(AgentWatcherTest, ARequestWithoutAStartTimeAgesFromItsFirstSightingWhileSeenInEverySample)
{
    run(40, 1, "/Applications/Exporter.app/Contents/MacOS/Exporter");
    hold(40, "Exporting", std::nullopt);
    const Time first = clock.now();
    watcher.sample(processes.now(), {}, true, {});
    ASSERT_EQ(watcher.sessions().size(), 1u);

    // Seven hours after the first sighting the request is past the six-hour limit and moves from
    // the sessions to the blockers.
    clock.advance(7h);
    watcher.sample(processes.now(), {}, true, {});
    EXPECT_TRUE(watcher.sessions().empty());
    ASSERT_EQ(watcher.blockers().size(), 1u);
    EXPECT_EQ(watcher.blockers()[0].since, first);
    EXPECT_FALSE(watcher.blockers()[0].sinceUnknown);

    // A copy, so that the same request can come back after one sample without it. The clock stands
    // still meanwhile, so the missed sample alone makes the request young again.
    const Json held = *assertions.assertions;
    assertions.assertions = Json::object();
    watcher.sample(processes.now(), {}, true, {});
    assertions.assertions = held;
    watcher.sample(processes.now(), {}, true, {});
    EXPECT_TRUE(watcher.blockers().empty()) << "missed once: seen anew";
    ASSERT_EQ(watcher.sessions().size(), 1u);
}

TEST_F(AgentWatcherTest, RequestsOfProtectedProcessesAreSkippedBeforeTheirFirstSightingIsKept)
{
    run(10, 1, "/usr/local/bin/claude");
    // Xcode runs below claude and so belongs to a protected tree, which is why its request makes
    // no session of its own.
    run(11, 10, "/Applications/Xcode.app/Contents/MacOS/Xcode");
    hold(11, "Building", 1min);
    run(40, 1, "/Applications/Exporter.app/Contents/MacOS/Exporter");
    hold(40, "First", std::nullopt);
    hold(40, "Second", std::nullopt);

    watcher.sample(processes.now(), {}, true, {});
    ASSERT_EQ(watcher.sessions().size(), 2u) << "claude, and the first request of 40; not the agent's Xcode";
    EXPECT_EQ(session("request:Exporter")->detail, "First");

    // Counted no more: both requests are looked at. "Second" was skipped before, so it is first seen only now.
    clock.advance(1h);
    watcher.sample(processes.now(), {}, false, {});
    clock.advance(5h);
    // "First" has been known for 1 h + 5 h = 6 h and blocks, while "Second" has been known for 5 h
    // and is still young. Had its sighting been kept when it was skipped, there would be two
    // blockers.
    watcher.sample(processes.now(), {}, false, {});
    ASSERT_EQ(watcher.blockers().size(), 1u);
    EXPECT_EQ(watcher.blockers()[0].name, "First");
    EXPECT_TRUE(watcher.protectedBundles().contains("/Applications/Xcode.app"));
}

TEST_F(AgentWatcherTest, AReusedPidIsANewProcess)
{
    run(10, 1, "/usr/local/bin/gemini");
    run(11, 10, "/usr/bin/node", 1h).energy = 500'000'000;
    watcher.sample(processes.now(), {}, true, {});
    // 11 ended; its pid now runs a process born in the interval with a counter of 1.5 J.
    clock.advance(10s);
    // The start time, 5 s ago instead of an hour, tells the new process from the old one.
    // Subtracting the old counter would give 1 J over 10 s, a false 0.1 W.
    run(11, 10, "/usr/bin/node", 5s).energy = 1'500'000'000;
    watcher.sample(processes.now(), {}, true, {});
    EXPECT_EQ(watcher.sessions()[0].watts, 0) << "not 1.5 J less the earlier process's 0.5 J";
    // From here the new process has a sighting of its own to measure from: 2 J over 10 s is 0.2 W.
    sampleAfter({{11, 0.2}});
    EXPECT_DOUBLE_EQ(watcher.sessions()[0].watts, 0.2);
}

TEST_F(AgentWatcherTest, WatchedAppsHaveARootPerProcessTreeAndTheClaudeAppIsTheRunningApplication)
{
    // Pid 61 runs below Foo and adds no instance. Pid 62 runs the same nested program with parent
    // 1, so it is a root of its own, matched because its path lies inside Foo's bundle.
    run(60, 1, "/Applications/Foo.app/Contents/MacOS/Foo");
    run(61, 60, "/Applications/Foo.app/Contents/Frameworks/Bar.app/Contents/MacOS/Bar");
    run(62, 1, "/Applications/Foo.app/Contents/Frameworks/Bar.app/Contents/MacOS/Bar");
    run(70, 1, "/usr/bin/node");
    run(71, 70, "/usr/bin/node");
    // The parent, 5, is not in the table; such a process is still a root.
    run(72, 5, "/usr/bin/node");
    run(80, 1, "/Applications/Claude.app/Contents/MacOS/Claude");
    RunningApps::App claude;
    claude.pid = 80;
    claude.bundleId = "com.anthropic.claudefordesktop";
    apps.apps = {claude};

    // A watched app is named by its bundle path or by a bare process name. The Claude app is in
    // neither entry and is found through its bundle id among the running applications.
    watcher.sample(processes.now(), {{"/Applications/Foo.app", "Foo"}, {"node", "node"}}, true, {});
    std::vector<std::string> ids;
    for (const AgentSession& session : watcher.sessions())
        ids.push_back(session.id());
    // Sorted because the test is about which sessions exist, not about their order.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"app:/Applications/Foo.app#60", "app:node#70", "claude-app#80"}));
    EXPECT_EQ(session("app:/Applications/Foo.app")->instances, 2) << "60 and 62; Bar under Foo is Foo's";
    EXPECT_EQ(session("app:node")->instances, 2) << "70 and 72; 71 is 70's child";
    // Node is watched too but lies in no bundle, so it adds nothing here.
    EXPECT_EQ(watcher.protectedBundles(), (std::set<std::string>{"/Applications/Foo.app", "/Applications/Claude.app"}));

    table.processes.clear();
    watcher.sample(processes.now(), {}, true, {});
    ASSERT_EQ(watcher.sessions().size(), 1u) << "without a process list the Claude app stays the one root";
    EXPECT_EQ(watcher.sessions()[0].kind, AgentKind::claudeApp());
}

// Each sample sees the processes as they are: one that replaced its program through exec() keeps its pid and is its
// new program's, and one that ended is gone.
TEST(AgentWatcherOnProcessesTest, ASampleSeesEachProcessAsItRunsNow)
{
    testing::TempHome home;
    testing::TempDir bin("quorvello-test-agents");
    VirtualLoop clock;
    // Only the clock is replaced here; no fake process table is given, so the pass reads the
    // processes of the computer itself.
    ScopedHost host({.clock = &clock});
    ProcessPass processes;
    AgentWatcher watcher{2s};
    const auto claude = bin / "claude";
    const auto codex = bin / "codex";
    const auto go = bin / "go";
    // Agents are recognised by program name, so an ordinary shell copied under the name claude is
    // enough. A copy keeps that name as the running program's own path, which a link would not.
    std::filesystem::copy_file("/bin/sh", claude);
    std::filesystem::copy_file(testing::idleProgram(), codex);
    // A shell named claude until the file "go" appears, then codex.
    const std::string script =
        "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done; exec '" + codex.string() + "'";
    testing::ChildProcess agent({claude.string(), "-c", script});
    const pid_t pid = agent.pid();
    // The sessions of that pid: agents elsewhere on the computer do not count.
    const auto found = [&] {
        std::vector<std::string> ids;
        for (const AgentSession& session : watcher.sessions())
            if (session.pid == pid)
                ids.push_back(session.id());
        return ids;
    };

    watcher.sample(processes.now(), {}, true, {});
    EXPECT_EQ(found(), std::vector<std::string>{"claude-code#" + std::to_string(pid)});

    std::ofstream(go).put('\n');
    // The real process needs real time to notice the file, which the virtual clock cannot supply.
    // A sample taken before the change would still find claude.
    ASSERT_TRUE(testing::eventually([&] { return Procs::path(pid) == codex.string(); }));
    clock.advance(10s);
    watcher.sample(processes.now(), {}, true, {});
    EXPECT_EQ(found(), std::vector<std::string>{"codex#" + std::to_string(pid)}) << "the same pid, now running codex";

    agent.kill();
    clock.advance(10s);
    // The ended process must vanish at the next sample and not linger from the earlier one.
    watcher.sample(processes.now(), {}, true, {});
    EXPECT_EQ(found(), std::vector<std::string>{});
}

} // namespace
} // namespace quorvello
