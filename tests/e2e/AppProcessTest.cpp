// The app role of the real executable, installed in an emulated machine's /Applications: which copy becomes the
// active app, the hand-over of a second launch and the single-instance lock.
#include "InstalledApp.h"

#include "commands/Wire.h"
#include "core/Json.h"
#include "core/VirtualLoop.h"
#include "host/Host.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace quorvello {
namespace {

using namespace testing::prelude;

// The app installed on a machine, a HOME and a bus of the test's own, started without a display.
class AppProcess : public ::testing::Test, protected InstalledApp {
protected:
    static bool recordedAsRunning(pid_t pid)
    {
        return eventually([pid] {
            for (const auto& app : Host::current().runningApps->withBundleId(Wire::bundleIdentifier))
                if (app.pid == pid)
                    return true;
            return false;
        });
    }
};

TEST_F(AppProcess, AnActiveAppHoldsTheLockAndASecondLaunchHandsOverToIt)
{
    const auto first = start();
    ASSERT_TRUE(becomesActive(first->pid(), 1min));
    ASSERT_TRUE(recordedAsRunning(first->pid()));

    const auto lock = (home.path() / "Library/Application Support/Quorvello/app.lock").string();
    struct stat info {};
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const auto probe = runProgram({"/usr/bin/flock", "-n", lock, "true"});
    EXPECT_EQ(probe.status, 1) << "flock -n took the lock of the running app";

    auto listener = bus.connect();
    ASSERT_TRUE(listener);
    VirtualLoop loop;
    std::vector<Json> requests;
    auto observation = listener->observe(Wire::requestName, loop, [&](const Json& userInfo) {
        requests.push_back(JsonText::parse(userInfo.value("json", "")).value_or(Json()));
    });
    const auto second = runProgram({"/usr/bin/timeout", "20", executable()});
    EXPECT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(loop.waitFor([&] { return !requests.empty(); }, 1min));
    ASSERT_EQ(requests.size(), 1u);
    const Json& request = requests.front();
    EXPECT_EQ(request["cmd"], "open");
    EXPECT_EQ(request["args"], (Json{{"where", "panel"}}));
    EXPECT_TRUE(Wire::isValidId(request.value("id", "")));
    EXPECT_EQ(activePid(), first->pid());
}

TEST_F(AppProcess, ACopyStartedWithArgumentsWaitsAndBecomesActiveWithinARetryOnceTheFirstIsGone)
{
    auto first = start();
    ASSERT_TRUE(becomesActive(first->pid(), 1min));
    const auto second = start({"--waiting"});
    ASSERT_TRUE(recordedAsRunning(second->pid())) << "the waiting copy runs as an app";
    EXPECT_EQ(activePid(), first->pid());

    first->kill();
    // One retry of the lock (3 s), then its first tick (2 s), with room for a slow machine.
    EXPECT_TRUE(becomesActive(second->pid(), 8s));
}

TEST_F(AppProcess, CommandLineProcessesOfTheSameExecutableAreNoRunningCopy)
{
    ChildProcess commandLine({executable(), "cli", "status"});
    commandLine.stop();
    const auto app = start();
    EXPECT_TRUE(becomesActive(app->pid(), 1min)) << "the command-line process made the app passive";
}

// Neither has seen the other as a running copy when it decides, so they cannot both hand over to each other.
TEST_F(AppProcess, OfTwoCopiesStartedAtOnceOneBecomesActive)
{
    const auto first = start();
    const auto second = start();
    EXPECT_NE(activeOf({first->pid(), second->pid()}, 1min), 0);
}

// The app's code is the bundle's library: a bundle without it says so and starts nothing, while its command-line
// roles still work.
TEST_F(AppProcess, ABundleWithoutItsLibraryCannotStartTheApp)
{
    std::filesystem::remove_all(machine.path("/Applications/Quorvello.app/Contents/Frameworks"));
    const auto app = runProgram({executable()});
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.err, "Quorvello: cannot load the app: "
                           + machine.path("/Applications/Quorvello.app/Contents/Frameworks/libQuorvelloApp.so")
                           + ": cannot open shared object file: No such file or directory\n");
    EXPECT_EQ(activePid(), 0);
    EXPECT_EQ(runProgram({executable(), "cli", "--help"}).status, 0);
}

} // namespace
} // namespace quorvello
