// The installed app and the machine's launchd share one inotify instance per process, and do all they do without
// one when the user has none left: they poll, and the app says so once in the system log.
#include "InstalledApp.h"

#include "core/Json.h"
#include "machine/LaunchJobs.h"
#include "platform/Config.h"
#include "platform/Setup.h"
#include "support/Eventually.h"
#include "support/InotifyShortage.h"
#include "support/PrivateSystemLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::InstalledApp;
using testing::ProgramResult;

namespace fs = std::filesystem;

// Each wait's bound only bounds a hang.
constexpr auto hang = 30s;

ProgramResult shortcutsRun(const std::string& phrase)
{
    return testing::runProgram({testing::machineExecutable(), "shortcuts", "run", phrase});
}

// config.json edited by hand, in place.
void edit(const std::string& key, const Json& value)
{
    Json settings = JsonText::parse(testing::readText(Config::file())).value_or(Json::object());
    settings[key] = value;
    std::ofstream(Config::file(), std::ios::trunc) << JsonText::pretty(settings);
}

TEST(ChangeNoticesProcess, TheAppHoldsOneInotifyInstanceForEverythingItWatches)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the setup installs a file owned by root";
    InstalledApp installed;
    installed.setUp();
    const auto app = installed.startActive();
    // Everything that watches is at work: the settings file, the machine's Shortcuts, the lid, the heat.
    edit("batteryFloor", 30);
    ASSERT_TRUE(eventually([&] { return installed.setting("battery_floor") == 30; }, hang));
    const auto answered = shortcutsRun("Quorvello status");
    ASSERT_EQ(answered.status, 0) << answered.err;
    installed.control({"lid", "close"});
    installed.control({"thermal", "fair"});
    // The app tries again for an instance every second while it has none: the user's other programs may hold all.
    ASSERT_TRUE(eventually(
        [&] { return testing::inotifyInstancesOf(app->pid()) > 0 || !testing::inotifyInstanceLeft(); }, hang));
    if (testing::inotifyInstancesOf(app->pid()) == 0)
        GTEST_SKIP() << "the user has no inotify instance left";
    EXPECT_EQ(testing::inotifyInstancesOf(app->pid()), 1);
}

// The test process moves into a user namespace of its own before anything else, where the few instances the hoard
// takes are all there are; its system log is one of its own.
class WithoutChangeNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root, and the system log is mounted";
        ASSERT_TRUE(log.ready()) << "no system log of the test's own";
    }
    int lowPowerMode() const
    {
        return installed->machine.state().powerSettings(PowerSource::battery)->value("lowpowermode", -1);
    }
    bool asleep() const { return installed->machine.state().sleepState().asleep; }

    testing::OwnUserNamespace user{16};
    testing::PrivateSystemLog log;
    std::unique_ptr<InstalledApp> installed = ::getuid() == 0 ? std::make_unique<InstalledApp>() : nullptr;
};

TEST_F(WithoutChangeNotices, TheAppAndTheMachinesLaunchdPollAndMissNothing)
{
    // Held awake whatever happens, and saving least with the lid closed: the strictest savings show when the heat
    // forces them.
    testing::writeText(Config::file(), R"({"mode": "on", "preset": "speed"})");
    const testing::InotifyHoard hoard;
    ASSERT_GE(hoard.taken(), 0) << "the user's instances could not all be taken";
    if (user.entered()) {
        ASSERT_TRUE(user.limit(hoard.taken()));
    }

    ChildProcess launchd({testing::machineExecutable(), "launchd"});
    installed->setUp();
    const auto app = installed->startActive();
    EXPECT_EQ(testing::inotifyInstancesOf(app->pid()), 0);
    EXPECT_EQ(testing::inotifyInstancesOf(launchd.pid()), 0);

    // The launchd saw the watchdog loaded after it started, and runs it.
    const auto watchdogRan = [&] {
        const auto job = LaunchJobs::find(installed->machine.state(), Setup::watchdogService());
        return job && job->runs > 0 && job->lastExitStatus == 0;
    };
    EXPECT_TRUE(eventually(watchdogRan, hang));

    edit("batteryFloor", 30);
    // Polled every second: seen before the app's second tick (2 s each) begins.
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return installed->setting("battery_floor") == 30; }))
        << "a hand edit";

    const auto answered = shortcutsRun("Quorvello status");
    EXPECT_EQ(answered.status, 0) << answered.err;

    installed->control({"lid", "close"});
    ASSERT_TRUE(eventually([&] { return installed->machine.state().builtInDisplay().value().brightness == 0; }, hang))
        << "the closed Mac held awake";
    EXPECT_EQ(lowPowerMode(), 0) << "the configured savings";
    installed->control({"thermal", "serious"});
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return lowPowerMode() == 1; })) << "the strictest savings";
    installed->control({"thermal", "critical"});
    EXPECT_TRUE(InstalledApp::withinTicks(1, [&] { return asleep(); })) << "the Mac sleeps";

    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& message) {
                                return message.find("Quorvello: couldn't watch its files for changes (Too many "
                                                    "open files); it polls them instead")
                                    != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(messages);
}

// Where no change notice can be had, a request made right after a hand edit is judged against the edit, not the
// settings the app held before it: a value in force before the edit is set again, and an app the edit took off the
// watch list is added to it again.
TEST_F(WithoutChangeNotices, ARequestRightAfterAHandEditIsJudgedAgainstTheEdit)
{
    const testing::InotifyHoard hoard;
    ASSERT_GE(hoard.taken(), 0) << "the user's instances could not all be taken";
    if (user.entered()) {
        ASSERT_TRUE(user.limit(hoard.taken()));
    }
    installed->control({"app", testing::idleProgram(), "com.example.Burner", "Burner"});
    installed->setUp();
    const auto app = installed->startActive();
    ASSERT_EQ(installed->quorvello({"set", "quiet_minutes", "9"}).status, 0);
    ASSERT_EQ(installed->quorvello({"watch", "Burner"}).status, 0);
    const auto stored = [] { return JsonText::parse(testing::readText(Config::file())).value_or(Json::object()); };
    const auto status = [&] {
        return JsonText::parse(installed->quorvello({"status", "--json"}).out).value_or(Json::object());
    };

    edit("quietMinutes", 5);
    ASSERT_EQ(installed->quorvello({"set", "quiet_minutes", "9"}).status, 0);
    EXPECT_TRUE(InstalledApp::holdsFor(2, [&] {
        return installed->setting("quiet_minutes") == 9 && stored()["quietMinutes"] == 9;
    })) << stored().dump();

    edit("watchedApps", Json::array());
    ASSERT_EQ(installed->quorvello({"watch", "Burner"}).status, 0) << "added";
    EXPECT_TRUE(InstalledApp::holdsFor(2, [&] {
        return status()["watch_list"] == Json::array({"Burner"}) && stored()["watchedApps"].size() == 1;
    })) << stored().dump();
}

} // namespace
} // namespace quorvello
