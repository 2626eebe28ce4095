#include "host/RunningApps.h"

#include "machine/Machine.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvello {
namespace {

using testing::ChildProcess;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempMachine;

constexpr std::string_view bundleId = "com.example.App";

Json record(pid_t pid, std::uint64_t start, std::string_view id)
{
    return {{"pid", pid}, {"pidStart", start}, {"bundleId", id}, {"bundlePath", "/Applications/App.app"}};
}

TEST(RunningApps, AnAppThatRegisteredIsListedUnderItsBundleIdentifier)
{
    TempMachine machine;
    EXPECT_TRUE(RunningApps::withBundleId(bundleId).empty());

    ASSERT_TRUE(RunningApps::registerSelf(bundleId, "/Applications/App.app"));
    ASSERT_TRUE(RunningApps::registerSelf(bundleId, "/Users/me/App.app"));
    const RunningApps::App self{::getpid(), *Procs::startTime(::getpid()), std::string(bundleId),
                                "/Users/me/App.app"};
    EXPECT_EQ(RunningApps::withBundleId(bundleId), std::vector{self});
    EXPECT_TRUE(RunningApps::withBundleId("com.example.Other").empty());
}

TEST(RunningApps, RecordsOfEndedProcessesAreSkippedAndDroppedAtTheNextRegistration)
{
    TempMachine machine;
    ChildProcess running;
    ChildProcess ended;
    const auto runningStart = *Procs::startTime(running.pid());
    const auto endedStart = *Procs::startTime(ended.pid());
    ended.kill();
    ASSERT_TRUE(machine.machine().update([&](MachineState& state) {
        state.json()["runningApps"] = {
            record(ended.pid(), endedStart, bundleId),
            record(running.pid(), runningStart + 1, bundleId),   // the pid now belongs to another process
            record(running.pid(), runningStart, bundleId),
            {{"pid", "not a number"}, {"bundleId", bundleId}},
        };
    }));
    ASSERT_EQ(RunningApps::withBundleId(bundleId).size(), 1u);
    EXPECT_EQ(RunningApps::withBundleId(bundleId)[0].pid, running.pid());

    ASSERT_TRUE(RunningApps::registerSelf("com.example.Other", "/Applications/Other.app"));
    EXPECT_EQ(machine.state().json()["runningApps"],
              Json({record(running.pid(), runningStart, bundleId),
                    {{"pid", ::getpid()},
                     {"pidStart", *Procs::startTime(::getpid())},
                     {"bundleId", "com.example.Other"},
                     {"bundlePath", "/Applications/Other.app"}}}));
}

TEST(RunningApps, WithoutAMachineNothingRunsAndNothingIsWritten)
{
    TempDir empty;
    ScopedEnv root("QUORVELLO_ROOT", empty.path().string());
    EXPECT_FALSE(RunningApps::registerSelf(bundleId, "/Applications/App.app"));
    EXPECT_TRUE(RunningApps::withBundleId(bundleId).empty());
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

} // namespace
} // namespace quorvello
