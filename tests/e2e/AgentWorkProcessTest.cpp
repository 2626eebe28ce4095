// Agent work keeps the machine awake: the installed app on a set-up emulated machine, When Busy with a quiet minute,
// finds a watched app at work and later hears Claude Code's hook say that it waits for the person.
#include "ClaudeHook.h"
#include "InstalledApp.h"

#include "agents/ClaudeHooks.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quorvello {
namespace {

using testing::InstalledApp;

class AgentWorkOnMachine : public testing::SetUpApp {
protected:
    // The app samples the agents every fifth tick with the lid open; the quiet minute is thirty ticks.
    static constexpr int samplingTicks = 5;
    static constexpr int quietMinuteTicks = 30;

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
    EXPECT_TRUE(withinTicks(2 * samplingTicks, [&] { return sleepDisabled(); })) << "switched off within two samplings";
    // Agents that other tests on this computer run may be watched besides.
    const Json watching = status()["watching"];
    const auto burning = std::ranges::find_if(watching, [](const Json& each) { return each["name"] == "Burner"; });
    ASSERT_NE(burning, watching.end()) << watching.dump();
    EXPECT_EQ((*burning)["kind"], "app");
    EXPECT_EQ((*burning)["working"], true);

    // Once it stops, the quiet minute runs out before the machine may sleep.
    ::kill(busy, SIGKILL);
    EXPECT_TRUE(withinTicks(samplingTicks, [&] { return statusLine().starts_with("Burner stopped · sleeps in "); }))
        << statusLine();
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(withinTicks(quietMinuteTicks + samplingTicks, [&] { return !sleepDisabled(); }))
        << "sleep back after the quiet minute";

    // Claude Code's hook records a wait and tells the app, which decides at once, within the tick it is in and before
    // its next sampling: each sampling deletes an event file that does not decode, so once this one is gone the next
    // is five ticks away.
    const auto junk = StateFiles::folder("agent-events") / "junk.json";
    testing::writeText(junk, "not an event");
    ASSERT_TRUE(withinTicks(samplingTicks, [&] { return !std::filesystem::exists(junk); }));
    const auto claude = testing::claudeRunningHook(work.path(), ClaudeHooks::currentCommand(),
                                                   {{"session_id", "5b7d4c9a"},
                                                    {"hook_event_name", "Notification"},
                                                    {"notification_type", "permission_prompt"},
                                                    {"message", "Claude needs your permission to use Bash"}});
    EXPECT_TRUE(withinTicks(1, [&] { return sleepDisabled(); }));
    // Processes named claude of other tests on this computer would count as further instances; another agent that
    // one of them runs at work comes first until a sampling no longer finds it, well within the wait's 20 s.
    const std::regex waiting("Claude Code( ×[0-9]+)? is waiting for you · stays awake closed");
    EXPECT_TRUE(withinTicks(samplingTicks, [&] { return std::regex_match(statusLine(), waiting); })) << statusLine();
}

// The status asked for over and over reads the agents as the app's sampling, every fifth tick with the lid open,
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

    // Whether the status lists Gemini CLI as working, or not at all; every reply is checked for Codex at work.
    std::vector<std::string> codexAtWork;
    const auto gemini = [&]() -> std::optional<bool> {
        const Json reply = JsonText::parse(cli({"status", "--json"}).out).value_or(Json::object());
        const Json watching = reply.value("watching", Json::array());
        std::optional<bool> found;
        for (const Json& each : watching) {
            if (each.value("name", "") == "Codex" && each.value("working", false))
                codexAtWork.push_back(reply.dump());
            if (each.value("name", "") == "Gemini CLI")
                found = each.value("working", false);
        }
        return found;
    };
    ASSERT_TRUE(withinTicks(samplingTicks, [&] { return gemini().has_value(); }));
    EXPECT_TRUE(withinTicks(samplingTicks + 1, [&] { return gemini() == true; })) << "at work from the next sampling";
    EXPECT_TRUE(holdsFor(3 * samplingTicks, [&] { return gemini() == true; })) << "at 5 % of a core it stays at work";
    ASSERT_TRUE(codexAtWork.empty()) << "an agent at 0.5 % of a core, " << codexAtWork.size() << " times, first in "
                                     << codexAtWork.front();
}

// A process that becomes an agent by replacing its program through exec(), as a wrapper or a shell's exec does, is
// found by the sampling after it: the app looks at every executable at each sampling, not only at those that count
// every process's CPU time.
TEST_F(AgentWorkOnMachine, AProcessThatBecomesAnAgentThroughExecIsFoundByTheNextSampling)
{
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    const auto app = startActive();
    std::filesystem::copy_file(testing::busyProgram(), work / "gemini");
    // Run in the work folder, whose name, unique on this computer, is its project's.
    const testing::ChildProcess wrapper({"/bin/sh", "-c",
                                         "cd '" + work.path().string() + "' && while [ ! -e go ]; do sleep 0.05; done; "
                                         "exec ./gemini 5"});
    const std::string project = work.path().filename().string();
    const auto listed = [&] {
        const Json watching = status()["watching"];
        return std::ranges::any_of(watching, [&](const Json& each) { return each.value("project", "") == project; });
    };
    // Seen by a sampling or two as the shell it is.
    ASSERT_TRUE(holdsFor(samplingTicks + 1, [&] { return !listed(); }));

    testing::writeText(work / "go", "\n");
    EXPECT_TRUE(withinTicks(samplingTicks + 1, listed)) << status().dump();
}

} // namespace
} // namespace quorvello
