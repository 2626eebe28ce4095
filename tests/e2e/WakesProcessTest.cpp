// The installed and set-up app on an emulated machine that sleeps with its lid closed: the phone check-in wakes,
// and the screen, brightness and backup changes it recorded put back after a crash.
#include "InstalledApp.h"

#include "core/Json.h"

#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Heartbeat.h"
#include "platform/Registry.h"
#include "platform/SleepSwitch.h"
#include "platform/TimeMachine.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace quorvello {
namespace {

using testing::eventually;
using testing::InstalledApp;
using testing::writeText;

class WakesProcess : public ::testing::Test, protected InstalledApp {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        setUp();
    }

    void control(const std::vector<std::string>& args) const { ASSERT_EQ(machine.control(args).code, 0); }
    bool asleep() const { return machine.state().sleepState().asleep; }
    // The names of the power assertions the process holds, as `quorvello-machine show /assertions` lists them.
    std::vector<std::string> assertionsOf(pid_t pid) const
    {
        const auto listed = JsonText::parse(machine.control({"show", "/assertions"}).out).value_or(Json::object());
        std::vector<std::string> names;
        for (const Json& assertion : listed.value(std::to_string(pid), Json::array()))
            names.push_back(assertion.value("AssertType", "") + ": " + assertion.value("AssertName", ""));
        return names;
    }
    std::vector<double> relativeWakes() const { return machine.state().sleepState().relativeWakes; }
    static double realNow() { return unixSeconds(std::chrono::system_clock::now()); }
};

TEST_F(WakesProcess, AClosedMacChecksInForTwentyFiveSecondsAndSleepsAgainWithItsNextWake)
{
    const auto app = startActive();
    const auto set = quorvello({"set", "check_in_minutes", "15"});
    ASSERT_EQ(set.status, 0) << set.err;

    // The times are the machine's and the app's own, each taken between two the test saw, so that a busy computer
    // that lets the test see them late changes nothing. The limits of the waits only bound a hang.
    const double closedAt = realNow();
    control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return asleep() && relativeWakes().size() == 1; }))
        << "a wake on going to sleep: " << quorvello({"status"}).out;
    EXPECT_GE(relativeWakes()[0] - 900, closedAt);
    EXPECT_LE(relativeWakes()[0] - 900, realNow());

    // The check-in's 25 seconds count from when the app switched sleep off, after the wake, and the next wake from
    // when it switched it back on.
    control({"wake"});
    EXPECT_TRUE(eventually([] { return Registry::sleepDisabled(); })) << "the check-in switches sleep off";
    const std::vector<std::string> checkingIn{"PreventUserIdleSystemSleep: Checking for phone commands"};
    EXPECT_TRUE(eventually([&] { return assertionsOf(app->pid()) == checkingIn; }))
        << "the app tells the system of its work";
    ASSERT_TRUE(eventually([] { return !Registry::sleepDisabled(); }))
        << "and then back on: " << quorvello({"status"}).out;
    EXPECT_EQ(assertionsOf(app->pid()), std::vector<std::string>{}) << "until the check-in ends";
    ASSERT_TRUE(eventually([&] { return asleep(); })) << "the closed Mac sleeps again";
    // The next wake is planned once sleep is back on, and before the test reads it.
    const auto wakes = relativeWakes();
    const double seenPlanned = realNow();
    ASSERT_GE(wakes.size(), 2u);
    const double endedAt = wakes.back() - 900;
    EXPECT_GE(endedAt - machine.state().sleepState().lastWake.value_or(0), 25) << "for the check-in's 25 seconds";
    EXPECT_LE(endedAt, seenPlanned) << "the next check-in planned from the check-in's end";
    EXPECT_FALSE(std::filesystem::exists(SleepSwitch::holdMarker()));
}

TEST_F(WakesProcess, AnAppKilledDuringACheckInLeavesItsRecordForTheWatchdog)
{
    const auto app = startActive();
    ASSERT_EQ(quorvello({"set", "check_in_minutes", "15"}).status, 0);
    // The limits of the waits only bound a hang: a busy computer may take a while over each step.
    control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return asleep() && !relativeWakes().empty(); }));
    control({"wake"});
    ASSERT_TRUE(eventually([] { return Registry::sleepDisabled(); }));
    app->stop();
    EXPECT_TRUE(std::filesystem::exists(SleepSwitch::holdMarker())) << "written before sleep went off";

    app->kill();
    const auto watchdog = cli({"watchdog"});
    EXPECT_EQ(watchdog.out, "restored\n") << watchdog.err;
    EXPECT_FALSE(Registry::sleepDisabled());
    EXPECT_TRUE(asleep()) << "the lid is closed";
}

// What a crashed app leaves: the built-in screen off and dark, backups off, each with its record, and a stale
// heartbeat.
class LeftChanged : public WakesProcess {
protected:
    void leave() const
    {
        control({"display", "off", "1"});
        control({"display", "brightness", "1", "0"});
        control({"set", "/preferences/com.apple.TimeMachine/AutoBackup", "false"});
        writeText(DisplayPower::marker(), "1");
        writeText(Brightness::marker(), "0.6");
        writeText(TimeMachine::marker(), "");
        writeText(Heartbeat::file(), "1600000000 4711 1");
    }
    bool screenBack() const
    {
        const auto display = machine.state().builtInDisplay();
        return display && display->enabled && std::abs(display->brightness - 0.6) < 1e-6
            && !std::filesystem::exists(DisplayPower::marker()) && !std::filesystem::exists(Brightness::marker());
    }
    bool backupsBack() const
    {
        const MachineState state = machine.state();
        const Json* autoBackup = state.preference("com.apple.TimeMachine", "AutoBackup");
        return autoBackup && *autoBackup == true && !TimeMachine::paused();
    }
};

TEST_F(LeftChanged, TheWatchdogAndTheNextStartPutTheScreenAndBackupsBack)
{
    leave();
    auto watchdog = cli({"watchdog"});
    EXPECT_EQ(watchdog.out, "restored\n") << watchdog.err;
    EXPECT_TRUE(screenBack());
    EXPECT_TRUE(backupsBack());

    leave();
    control({"knob", "tmutil.enable", "refuse"});
    watchdog = cli({"watchdog"});
    EXPECT_EQ(watchdog.out, "partly restored\n") << watchdog.err;
    EXPECT_TRUE(screenBack());
    EXPECT_TRUE(TimeMachine::paused()) << "kept for the next run";

    control({"knob", "tmutil.enable", "clear"});
    leave();
    const auto app = startActive();
    EXPECT_TRUE(screenBack());
    EXPECT_TRUE(backupsBack());
}

} // namespace
} // namespace quorvello
