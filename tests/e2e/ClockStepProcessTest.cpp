// The installed app across a step of the system clock, which moves the boot time that the kernel gives: the programs
// started after the step (the watchdog, Claude Code's hook, the agent itself) still take the running app for the
// process that beats, and the agent for the process that its hook named, while a dead app and a pid that another
// process has taken over are still told apart.
#include "ClaudeHook.h"
#include "InstalledApp.h"

#include "agents/ClaudeHooks.h"
#include "core/Text.h"
#include "platform/Heartbeat.h"
#include "platform/Setup.h"
#include "platform/SleepSwitch.h"
#include "platform/UserDefaults.h"
#include "support/ClockStep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::InstalledApp;

class AcrossAClockStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a mount namespace and the setup's rule need root";
        ASSERT_TRUE(clock.ready());
    }

    bool sleepDisabled() const { return installed.machine.state().sleepDisabled(); }
    static bool holdMarked() { return fs::exists(SleepSwitch::holdMarker()); }
    // The watchdog's verdict, as the command gives it.
    std::string watchdog() const { return installed.quorvello({"watchdog"}).out; }

    // First, so that the app and everything the test starts share its namespace.
    testing::ClockStep clock;
    InstalledApp installed;
    testing::TempDir work;
    testing::TempDir tools;
};

TEST_F(AcrossAClockStep, TheWatchdogFindsTheAppAliveAndANewAgentsHookCounts)
{
    installed.setUp();
    ASSERT_TRUE(UserDefaults::set("onboardingDone", true));
    auto app = installed.startActive();
    ASSERT_FALSE(sleepDisabled());
    ASSERT_TRUE(clock.step(3600s));

    // An agent started after the step waits for the person: its hook's event counts, and the app keeps the machine
    // awake for it.
    const auto claude = testing::claudeRunningHook(work.path(), ClaudeHooks::currentCommand(),
                                                   {{"session_id", "5b7d4c9a"},
                                                    {"hook_event_name", "Notification"},
                                                    {"notification_type", "permission_prompt"},
                                                    {"message", "Claude needs your permission to use Bash"}});
    ASSERT_TRUE(InstalledApp::withinTicks(1, [&] { return sleepDisabled(); }));
    ASSERT_TRUE(holdMarked());

    // The watchdog finds the app alive, run as a command and as launchd runs its script when the heartbeat looks a
    // minute old (`date` a minute ahead), and undoes nothing.
    EXPECT_EQ(watchdog(), "alive\n");
    testing::writeText(tools / "date", "#!/bin/sh\necho $(($(/usr/bin/date +%s) + 60))\n", fs::perms(0755));
    const fs::path said = work / "watchdog-said";
    std::string service = Setup::watchdogService();
    for (auto slash = service.find('/'); slash != std::string::npos; slash = service.find('/', slash + 2))
        service.replace(slash, 1, "~1");
    installed.control({"set", "/launchd/" + service + "/standardOutPath", Json(said.string()).dump()});
    {
        const testing::ScopedEnv path("PATH", tools.path().string() + ":" + std::string(::getenv("PATH")));
        EXPECT_EQ(installed.machine.control({"launchd", "--once"}).out, "1\n");
    }
    EXPECT_EQ(testing::readText(said), "alive\n") << "the script handed over to the executable";
    EXPECT_TRUE(sleepDisabled());
    EXPECT_TRUE(holdMarked());
    EXPECT_EQ(InstalledApp::activePid(), app->pid());

    // Killed, the app is gone for the watchdog, which switches sleep back on.
    const std::string lastBeat = testing::readText(Heartbeat::file());
    app->kill();
    EXPECT_EQ(watchdog(), "restored\n");
    EXPECT_FALSE(sleepDisabled());
    EXPECT_FALSE(holdMarked());

    // Its pid taken over by another process, here the agent, the app is gone too.
    const auto beat = Text::pieces(lastBeat, " ");
    ASSERT_EQ(beat.size(), 3u) << lastBeat;
    testing::writeText(Heartbeat::file(), std::string(beat[0]) + " " + std::to_string(claude->pid()) + " "
                                              + std::string(beat[2]));
    installed.control({"set", "/rootDomain/SleepDisabled", "true"});
    StateFiles::touch(SleepSwitch::holdMarker());
    EXPECT_EQ(watchdog(), "restored\n");
    EXPECT_FALSE(sleepDisabled());
}

} // namespace
} // namespace quorvello
