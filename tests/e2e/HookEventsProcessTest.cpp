// Claude Code's hook on a machine with the app installed and set up: the line the hooks install, run by /bin/sh from
// a process named claude as Claude Code runs it, records the session's state under that process and tells every
// listener on the session bus, the running app among them.
#include "ClaudeHook.h"
#include "InstalledApp.h"

#include "agents/AgentEvents.h"
#include "agents/ClaudeHooks.h"
#include "core/Text.h"
#include "core/VirtualLoop.h"
#include "host/SessionBus.h"
#include "platform/Procs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::InstalledApp;

class HookEventsOnMachine : public ::testing::Test, protected InstalledApp {
protected:
    std::unique_ptr<ChildProcess> claudeRunning(const std::string& line, const Json& input)
    {
        return testing::claudeRunningHook(work.path(), line, input);
    }

    testing::TempDir work;
};

TEST_F(HookEventsOnMachine, TheHookLineRecordsUnderTheAgentAndTellsTheBus)
{
    setUp();
    const auto app = startActive();
    const std::string line = ClaudeHooks::currentCommand();
    const std::string link = Text::shellQuoted(machine.path("/usr/local/bin/quorvello"));
    ASSERT_EQ(line, "[ -x " + link + " ] && " + link + " event claude-code; exit 0");

    const auto listener = bus.connect();
    ASSERT_TRUE(listener);
    VirtualLoop loop;
    std::vector<Json> heard;
    const auto observation =
        listener->observe(AgentEvents::changed, loop, [&](const Json& userInfo) { heard.push_back(userInfo); });
    ASSERT_TRUE(observation);

    const std::string session = "8f3c2a1e-5b7d-4c9a-9e1f-0a2b3c4d5e6f";
    const auto claude = claudeRunning(line, {{"session_id", session},
                                             {"transcript_path", (home.path() / ".claude/projects/x.jsonl").string()},
                                             {"cwd", work.path().string()},
                                             {"hook_event_name", "UserPromptSubmit"},
                                             {"prompt", "Fix the build"}});
    const fs::path file = home.path() / "Library/Application Support/Quorvello/agent-events" /
        ("claude-code-" + session + ".json");
    const auto event = AgentEvents::read(file);
    ASSERT_TRUE(event) << testing::readText(file);
    EXPECT_EQ(event->state, AgentState::working);
    EXPECT_EQ(event->pid, claude->pid());
    EXPECT_EQ(event->pidStart, Procs::startTime(claude->pid()));
    EXPECT_TRUE(loop.waitFor([&] { return heard.size() == 1; }, 1min));
    EXPECT_EQ(heard, std::vector<Json>{Json::object()});

    claudeRunning(line, {{"session_id", session}, {"hook_event_name", "SessionEnd"}, {"reason", "exit"}});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(loop.waitFor([&] { return heard.size() == 2; }, 1min));

    // The app heard both and goes on answering.
    EXPECT_EQ(quorvello({"status"}).status, 0);
    EXPECT_EQ(InstalledApp::activePid(), app->pid());
}

// The real Claude Code, cut off the network and signed in nowhere, starts a session, takes the prompt and ends the
// session at once: the hooks installed into its settings report all three to the bus, and the ended session leaves
// no file.
TEST_F(HookEventsOnMachine, ClaudeCodeRunsTheInstalledHooks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "cutting Claude Code off the network needs root";
    setUp();
    ASSERT_EQ(ClaudeHooks::install(ClaudeHooks::currentCommand()), std::nullopt);

    const auto listener = bus.connect();
    ASSERT_TRUE(listener);
    VirtualLoop loop;
    int heard = 0;
    const auto observation = listener->observe(AgentEvents::changed, loop, [&](const Json&) { ++heard; });
    ASSERT_TRUE(observation);

    const auto claude = testing::runProgram(
        {"/usr/bin/unshare", "-n", std::string(QUORVELLO_NODE_MODULES) + "/.bin/claude", "-p", "Fix the build"}, "",
        std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin",
                                 "DBUS_SESSION_BUS_ADDRESS=" + SessionBus::address()});
    EXPECT_EQ(claude.out + claude.err, "Not logged in · Please run /login\n");
    EXPECT_TRUE(loop.waitFor([&] { return heard == 3; }, 1min)) << heard << " of the start, the prompt and the end";
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(home.path() / "Library/Application Support/Quorvello/agent-events", error));
    EXPECT_FALSE(error) << "the events folder was made";
}

} // namespace
} // namespace quorvello
