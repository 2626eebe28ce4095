// Agent work keeps the machine awake: the installed app on a set-up emulated machine, When Busy with a quiet minute,
// finds a watched app at work and later hears Claude Code's hook say that it waits for the person.
#include "ClaudeHook.h"
#include "InstalledApp.h"

#include "agents/ClaudeHooks.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::InstalledApp;

class AgentWorkOnMachine : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
    }
    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
    Json status() const { return JsonText::parse(quorvello({"status", "--json"}).out).value_or(Json()); }
    std::string statusLine() const
    {
        const std::string out = quorvello({"status"}).out;
        return out.substr(0, out.find('\n'));
    }

    testing::TempDir work;
};

TEST_F(AgentWorkOnMachine, AWatchedAppAtWorkAndAWaitingAgentKeepTheMachineAwake)
{
    setUp();
    const auto installed = machine.control({"app", testing::busyProgram(), "com.example.Burner", "Burner"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    const std::string burner = installed.out.substr(0, installed.out.find('\n'));
    testing::writeText(StateFiles::file("config.json"),
                       Json{{"mode", "auto"},
                            {"quietMinutes", 1},
                            {"sleepWhenDone", true},
                            {"watchedApps", {{{"id", burner}, {"name", "Burner"}}}}}
                           .dump());
    // Set up and past its first run: the panel stays closed, and the agents are sampled every 10 s.
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const auto app = startActive();
    ASSERT_FALSE(sleepDisabled());

    // The app's sampling, every 10 s with the lid open, finds the watched app, and the next one finds it at work.
    const pid_t busy = machine.launch(burner);
    EXPECT_TRUE(eventually([&] { return sleepDisabled(); }, 25s)) << "switched off within two samplings";
    // Agents that other tests on this computer run may be watched besides.
    const Json watching = status()["watching"];
    const auto burning = std::ranges::find_if(watching, [](const Json& each) { return each["name"] == "Burner"; });
    ASSERT_NE(burning, watching.end()) << watching.dump();
    EXPECT_EQ((*burning)["kind"], "app");
    EXPECT_EQ((*burning)["working"], true);

    // Once it stops, the quiet minute runs out before the machine may sleep.
    ::kill(busy, SIGKILL);
    EXPECT_TRUE(eventually([&] { return statusLine().starts_with("Burner stopped · sleeps in "); }, 15s))
        << statusLine();
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(eventually([&] { return !sleepDisabled(); }, 100s)) << "sleep back after the quiet minute";

    // Claude Code's hook records a wait and tells the app, which decides at once, before its next sampling: each
    // sampling deletes an event file that does not decode, so once this one is gone the next is seconds away.
    const auto junk = StateFiles::folder("agent-events") / "junk.json";
    testing::writeText(junk, "not an event");
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(junk); }, 15s));
    const auto claude = testing::claudeRunningHook(work.path(), ClaudeHooks::currentCommand(),
                                                   {{"session_id", "5b7d4c9a"},
                                                    {"hook_event_name", "Notification"},
                                                    {"notification_type", "permission_prompt"},
                                                    {"message", "Claude needs your permission to use Bash"}});
    EXPECT_TRUE(eventually([&] { return sleepDisabled(); }, 2s));
    // Processes named claude of other tests on this computer would count as further instances; another agent that
    // one of them runs at work comes first until a sampling no longer finds it, well within the wait's 20 s.
    const std::regex waiting("Claude Code( ×[0-9]+)? is waiting for you · stays awake closed");
    EXPECT_TRUE(eventually([&] { return std::regex_match(statusLine(), waiting); }, 15s)) << statusLine();
}

// Whether the status lists the agent of that name as working; nothing when it does not list it.
std::optional<bool> working(const Json& status, const std::string& name)
{
    const Json watching = status.value("watching", Json::array());
    const auto found = std::ranges::find_if(watching, [&](const Json& each) { return each.value("name", "") == name; });
    return found == watching.end() ? std::nullopt : std::optional((*found)["working"].get<bool>());
}

// The status asked for five times a second reads the agents as the app's sampling, every 10 s with the lid open,
// found them: an agent at 0.5 % of a core, whose CPU time moves one 10 ms step now and then, is never at work, and
// one at 5 % is at work from the sampling after the one that first found it on.
TEST_F(AgentWorkOnMachine, AStatusAskedForOftenFindsAnIdleAgentIdleAndABusyOneAtWork)
{
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const auto app = startActive();
    for (const char* name : {"codex", "gemini"})
        std::filesystem::copy_file(testing::busyProgram(), work / name);
    const testing::ChildProcess idle({(work / "codex").string(), "0.5"});
    const testing::ChildProcess busy({(work / "gemini").string(), "5"});

    struct Reply {
        std::chrono::steady_clock::time_point asked;
        std::future<testing::ProgramResult> answer;
    };
    std::vector<Reply> replies;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 30s) {
        replies.push_back({std::chrono::steady_clock::now(),
                           std::async(std::launch::async, [this] { return cli({"status", "--json"}); })});
        std::this_thread::sleep_for(200ms);
    }
    std::optional<std::chrono::steady_clock::time_point> listed, atWork;
    int answered = 0;
    for (Reply& reply : replies) {
        const auto result = reply.answer.get();
        const auto status = JsonText::parse(result.out);
        if (result.status != 0 || !status)
            continue;
        ++answered;
        EXPECT_NE(working(*status, "Codex"), true) << "an agent at 0.5 % of a core" << status->dump();
        const auto gemini = working(*status, "Gemini CLI");
        if (gemini && !listed)
            listed = reply.asked;
        if (gemini == true && !atWork)
            atWork = reply.asked;
        if (atWork) {
            EXPECT_EQ(gemini, true) << "at 5 % of a core it stays at work";
        }
    }
    EXPECT_GT(answered, 75);
    ASSERT_TRUE(listed && atWork);
    EXPECT_LE(*atWork - *listed, 15s) << "at work from the sampling after the first that found it";
}

} // namespace
} // namespace quorvello
