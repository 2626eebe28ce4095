// Agent sampling among real processes on an emulated machine with the app installed: agents run by node and
// python3 or by their own executables, apps started by open and by the control tool, caffeinate and a power
// assertion six hours old.
#include "InstalledApp.h"

#include "agents/AgentWatcher.h"
#include "commands/Wire.h"
#include "core/VirtualLoop.h"
#include "platform/Procs.h"
#include "support/Eventually.h"
#include "support/OwnProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvello {
namespace {

using namespace testing::prelude;
using Policy = RunningApps::ActivationPolicy;

class AgentsOnMachine : public ::testing::Test, protected InstalledApp {
protected:
    // Reads the pid from the start of the control tool's output. A failed launch is only recorded,
    // not fatal, so output that does not begin with a number then makes std::stol throw.
    pid_t launch(const std::string& name) const
    {
        const auto result = machine.control({"launch", machine.path("/Applications/" + name + ".app")});
        EXPECT_EQ(result.code, 0) << result.out;
        return static_cast<pid_t>(std::stol(result.out));
    }
    // A process that runs `program` in `folder` with these arguments, once it runs it.
    std::unique_ptr<ChildProcess> runIn(const fs::path& folder, const std::string& program,
                                        const std::vector<std::string>& arguments) const
    {
        // The shell's exec keeps the pid, so the child's pid becomes the program's own. Each word
        // is in single quotes, so neither a path nor an argument may contain one.
        std::string line = "cd '" + folder.string() + "' && exec '" + program + "'";
        for (const auto& argument : arguments)
            line += " '" + argument + "'";
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c", line});
        // Until the exec the pid still shows /bin/sh, and a sample taken then would see a shell
        // instead of the agent.
        EXPECT_TRUE(eventually([&] {
            const auto running = Procs::arguments(child->pid());
            return !running.empty() && running[0] == program;
        })) << program;
        return child;
    }
    // A pid that is not listed gives a default App, so the caller's comparison fails instead of
    // dereferencing the end of the list.
    RunningApps::App recorded(pid_t pid) const
    {
        const auto apps = Host::current().runningApps->list();
        const auto found = std::ranges::find(apps, pid, &RunningApps::App::pid);
        return found == apps.end() ? RunningApps::App{} : *found;
    }
    // Finds the first session whose kind has this id, or null. The pointer leads into the
    // watcher's own list, so look the session up again after another sample() rather than keep it.
    const AgentSession* session(const AgentWatcher& watcher, const std::string& kind) const
    {
        const auto& all = watcher.sessions();
        auto found = std::ranges::find(all, kind, [](const AgentSession& s) { return s.kind.id; });
        return found == all.end() ? nullptr : &*found;
    }

    testing::TempDir work;
};

// Starts everything for real first, then samples under a virtual clock: one sample as the
// baseline, one two seconds later for the checks, and a third without sleep requests.
TEST_F(AgentsOnMachine, AgentsAppsAndRequestsAmongRealProcesses)
{
    // The app started as the command-line tool starts it, recorded by open and then by itself.
    Launched launched;
    ASSERT_EQ(machine.run("/usr/bin/open", {"-g", "-b", std::string(Wire::bundleIdentifier)}).code, 0);
    const auto quorvello = Host::current().runningApps->withBundleId(Wire::bundleIdentifier);
    ASSERT_EQ(quorvello.size(), 1u);
    launched.pids.push_back(quorvello[0].pid);
    ASSERT_TRUE(becomesActive(quorvello[0].pid, 1min));
    // The same record, kept out of the Dock by the app's setting "showInDock", off by default.
    RunningApps::App outOfDock = quorvello[0];
    outOfDock.policy = RunningApps::ActivationPolicy::accessory;
    // Whole records are compared, so between open's record and the one found once the app is
    // active nothing but the policy may differ.
    EXPECT_EQ(Host::current().runningApps->withBundleId(Wire::bundleIdentifier),
              std::vector<RunningApps::App>{outOfDock});
    EXPECT_EQ(quorvello[0].name, "Quorvello");
    EXPECT_EQ(quorvello[0].bundlePath, machine.path("/Applications/Quorvello.app"));

    const std::string idle = testing::idleProgram();
    control({"app", idle, "com.anthropic.claudefordesktop", "Claude"});
    control({"app", idle, "com.example.Exporter", "Exporter", "--display-name", "Exporter Pro"});
    control({"app", idle, "com.example.Viewer", "Viewer", "--ui-element"});
    // With no watts derived from CPU time, the wattage checked below can come only from the energy
    // counter set by hand.
    control({"energy", "watts-per-core", "0"});
    ASSERT_EQ(machine.run("/usr/bin/open", {"-b", "com.anthropic.claudefordesktop"}).code, 0);
    const pid_t claudeApp = Host::current().runningApps->withBundleId("com.anthropic.claudefordesktop").at(0).pid;
    const pid_t exporter = launch("Exporter");
    const pid_t viewer = launch("Viewer");
    launched.pids.insert(launched.pids.end(), {claudeApp, exporter, viewer});
    EXPECT_EQ(recorded(claudeApp).name, "Claude");
    EXPECT_EQ(recorded(exporter).name, "Exporter Pro");
    EXPECT_EQ(recorded(viewer).policy, Policy::accessory);

    // The executable here is node, so only the script's path tells that this is Claude Code. The
    // timer keeps node from exiting, as the long sleep does for python3 below.
    const fs::path script = work / "lib/node_modules/@anthropic-ai/claude-code/cli.js";
    writeText(script, "setInterval(() => {}, 1000);\n");
    const fs::path aider = work / "venv/lib/aider-chat/main.py";
    writeText(aider, "import time\ntime.sleep(600)\n");
    fs::create_directories(work / "my-project");
    // The same idle program under two names: one is recognised as an agent by its name, the other
    // counts only because the watch list names it.
    for (const char* name : {"claude", "render-farm"})
        fs::copy_file(idle, work / name);
    const auto node = runIn(home.path(), QUORVELLO_NODE, {script.string()});
    const auto python = runIn(work / "my-project", "/usr/bin/python3", {aider.string()});
    const ChildProcess claude({(work / "claude").string()});
    const ChildProcess renderFarm({(work / "render-farm").string()});
    const ChildProcess caffeinate({machine.path("/usr/bin/caffeinate"), "-i"});
    // Starts the counter at a known zero, so that the first sample has a baseline to measure from.
    control({"energy", "counter", std::to_string(claude.pid()), "0"});
    const double sevenHoursAgo = unixSeconds(std::chrono::system_clock::now() - 7h);
    control({"assertion", "add", std::to_string(exporter), "PreventUserIdleSystemSleep", "Exporting", "--since",
             std::to_string(static_cast<long long>(sevenHoursAgo))});
    // caffeinate takes its assertion some time after it starts; sampling before that would miss
    // its session.
    ASSERT_TRUE(eventually([&] { return !AgentWatcher::sleepRequests().empty(); })) << "caffeinate's assertion";

    OwnProcesses own;
    // Exact results such as two instances hold only if agents that happen to run elsewhere on this
    // computer stay out of the count.
    own.mine = {node->pid(), python->pid(), claude.pid(), renderFarm.pid(), caffeinate.pid(),
                claudeApp,   exporter,      viewer};
    // The list is not in pid order as written: the three apps started first but stand last.
    std::ranges::sort(own.mine);
    VirtualLoop clock;
    // The host is given pointers to the clock and the process list, so both are declared before it
    // and outlive it.
    ScopedHost host({.clock = &clock, .processes = &own});
    ProcessPass processes;
    AgentWatcher watcher{2s};
    const std::string viewerBundle = machine.path("/Applications/Viewer.app");
    // A watched app is named by its bundle path or by a bare executable name; either way its
    // session's kind is "app:" followed by that id.
    const std::vector<WatchedApp> watched = {{viewerBundle, "Viewer"}, {"render-farm", "Render farm"}};
    watcher.sample(processes.now(), watched, true, {});
    // Two billion counter units over the two virtual seconds must come out as 1.0 W, so the
    // counter is in nanojoules: 2 J / 2 s. Real time would make the quotient inexact.
    control({"energy", "counter", std::to_string(claude.pid()), "2000000000"});
    clock.advance(2s);
    watcher.sample(processes.now(), watched, true, {});

    const AgentSession* agent = session(watcher, "claude-code");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->instances, 2) << "node running Claude Code's script, and an executable named claude";
    EXPECT_DOUBLE_EQ(agent->watts, 1.0) << "the machine's counter of the claude process";
    EXPECT_EQ(agent->lastActive, clock.now());
    EXPECT_EQ(AgentWatcher::workingDirectoryName(node->pid()), "~") << "node runs in the home folder";
    const AgentSession* aiderSession = session(watcher, "aider");
    ASSERT_TRUE(aiderSession) << "python3 running a script in an aider-chat folder";
    EXPECT_EQ(aiderSession->pid, python->pid());
    EXPECT_EQ(aiderSession->project, "my-project");
    // Time::min() stands for never seen at work: the sleeping script did nothing that counted in
    // either sample.
    EXPECT_EQ(aiderSession->lastActive, Time::min());
    ASSERT_TRUE(session(watcher, "claude-app"));
    EXPECT_EQ(session(watcher, "claude-app")->pid, claudeApp);
    ASSERT_TRUE(session(watcher, "app:" + viewerBundle));
    EXPECT_EQ(session(watcher, "app:" + viewerBundle)->pid, viewer);
    ASSERT_TRUE(session(watcher, "app:render-farm"));
    EXPECT_EQ(session(watcher, "app:render-farm")->pid, renderFarm.pid());
    const AgentSession* request = session(watcher, "request:caffeinate");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->pid, caffeinate.pid());
    EXPECT_EQ(request->detail, "caffeinate command-line tool");
    // The two assertions part ways: caffeinate's became a session above, and the exporter's is the
    // single blocker, listed under the app's display name.
    ASSERT_EQ(watcher.blockers().size(), 1u);
    EXPECT_EQ(watcher.blockers()[0].pid, exporter);
    EXPECT_EQ(watcher.blockers()[0].process, "Exporter Pro");
    EXPECT_EQ(watcher.blockers()[0].name, "Exporting");
    // The start was handed over in whole seconds, so the expected value drops its fraction too.
    EXPECT_EQ(unixSeconds(watcher.blockers()[0].since), static_cast<long long>(sevenHoursAgo));
    // Claude's bundle is protected as that of an agent app; holding an assertion does not protect
    // Exporter's.
    EXPECT_TRUE(watcher.protectedBundles().contains(machine.path("/Applications/Claude.app")));
    EXPECT_FALSE(watcher.protectedBundles().contains(machine.path("/Applications/Exporter.app")));

    // Only the flag changes and the clock stands still, so the flag alone removes caffeinate's
    // session, while the blocker is still reported.
    watcher.sample(processes.now(), watched, false, {});
    EXPECT_FALSE(session(watcher, "request:caffeinate")) << "requests do not count";
    EXPECT_EQ(watcher.blockers().size(), 1u);
}

} // namespace
} // namespace quorvello
