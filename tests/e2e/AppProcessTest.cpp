// The app role of the real executable, installed in an emulated machine's /Applications: which copy becomes the
// active app, the hand-over of a second launch and the single-instance lock.
#include "commands/Wire.h"
#include "core/Json.h"
#include "core/VirtualLoop.h"
#include "host/RunningApps.h"
#include "platform/Heartbeat.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PrivateBus.h"
#include "support/RunProgram.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::PrivateBus;
using testing::readText;
using testing::runProgram;
using testing::TempHome;
using testing::TempMachine;

// The app installed on a machine, a HOME and a bus of the test's own, started without a display.
class AppProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(machine.control({"app", QUORVELLO_EXE, std::string(Wire::bundleIdentifier), "Quorvello"}).code, 0);
        ASSERT_TRUE(bus.connect()) << "the bus did not come up";
    }

    std::string installed() const { return machine.path("/Applications/Quorvello.app/Contents/MacOS/Quorvello"); }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments = {}) const
    {
        arguments.insert(arguments.begin(), installed());
        return std::make_unique<ChildProcess>(arguments);
    }

    // The process whose heartbeat says it is the active app: the pid in "alive", or 0.
    static pid_t activePid()
    {
        std::istringstream beat(readText(Heartbeat::file()));
        long long seconds = 0;
        pid_t pid = 0;
        beat >> seconds >> pid;
        return pid;
    }
    // Waits, in real time, for one of the processes to become the active app (its first tick is 2 s after its
    // start-up) and gives it; 0 when none did within the limit.
    static pid_t activeOf(std::initializer_list<pid_t> pids, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::find(pids.begin(), pids.end(), activePid()) != pids.end())
                return activePid();
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }
    static bool becomesActive(pid_t pid, std::chrono::seconds limit) { return activeOf({pid}, limit) == pid; }
    static bool recordedAsRunning(pid_t pid)
    {
        return eventually([pid] {
            for (const auto& app : RunningApps::withBundleId(Wire::bundleIdentifier))
                if (app.pid == pid)
                    return true;
            return false;
        });
    }

    TempMachine machine;
    TempHome home;
    PrivateBus bus;
};

TEST_F(AppProcess, AnActiveAppHoldsTheLockAndASecondLaunchHandsOverToIt)
{
    const auto first = start();
    ASSERT_TRUE(becomesActive(first->pid(), 10s));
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
    const auto second = runProgram({"/usr/bin/timeout", "20", installed()});
    EXPECT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(loop.waitFor([&] { return !requests.empty(); }, 10s));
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
    ASSERT_TRUE(becomesActive(first->pid(), 10s));
    const auto second = start({"--waiting"});
    ASSERT_TRUE(recordedAsRunning(second->pid())) << "the waiting copy runs as an app";
    EXPECT_EQ(activePid(), first->pid());

    first->kill();
    // One retry of the lock (3 s), then its first tick (2 s), with room for a slow machine.
    EXPECT_TRUE(becomesActive(second->pid(), 8s));
}

TEST_F(AppProcess, CommandLineProcessesOfTheSameExecutableAreNoRunningCopy)
{
    ChildProcess commandLine({installed(), "cli", "status"});
    commandLine.stop();
    const auto app = start();
    EXPECT_TRUE(becomesActive(app->pid(), 10s)) << "the command-line process made the app passive";
}

// Neither has seen the other as a running copy when it decides, so they cannot both hand over to each other.
TEST_F(AppProcess, OfTwoCopiesStartedAtOnceOneBecomesActive)
{
    const auto first = start();
    const auto second = start();
    EXPECT_NE(activeOf({first->pid(), second->pid()}, 10s), 0);
}

} // namespace
} // namespace quorvello
