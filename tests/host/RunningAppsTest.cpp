/*
 * Tests the records of running applications that the emulated machine keeps as a JSON array under
 * "runningApps" in its state. Registering writes a record for the calling process, and listing
 * returns the records whose process still matches. A process is identified by its pid together
 * with its start time, so the tests read both from Procs to build the values they expect. The
 * machine must be set up before apps() or registerSelf() is called, and without one registration
 * fails and the list is empty.
 */
#include "host/Host.h"

#include "machine/Machine.h"
#include "platform/Procs.h"
#include "support/Bundles.h"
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
using Policy = RunningApps::ActivationPolicy;

constexpr std::string_view bundleId = "com.example.App";

RunningApps& apps()
{
    return *Host::current().runningApps;
}

RunningApps::App app(pid_t pid, std::uint64_t start, std::optional<std::string> name, Policy policy,
                     std::optional<std::string> bundlePath = "/Applications/App.app")
{
    RunningApps::App app;
    app.pid = pid;
    app.start = start;
    app.bundleId = std::string(bundleId);
    app.bundlePath = std::move(bundlePath);
    app.name = std::move(name);
    app.policy = policy;
    return app;
}

TEST(RunningApps, AnAppRecordsItselfNamedAndShownAsItsBundleSays)
{
    // A fresh machine has no records, so whatever is listed later comes from the registrations
    // below.
    TempMachine machine;
    EXPECT_TRUE(apps().withBundleId(bundleId).empty());
    const std::string bundle = machine.path("/Applications/Example.app");
    // The plist contradicts the registration on purpose: its identifier differs from the one
    // passed in, and it carries two names. The expected record shows that the passed identifier
    // wins, CFBundleDisplayName goes before CFBundleName, and LSUIElement gives the accessory
    // policy.
    testing::makeBundle(bundle,
                        {{"CFBundleIdentifier", "com.example.Other"},
                         {"CFBundleName", "Example"},
                         {"CFBundleDisplayName", "Example Editor"},
                         {"LSUIElement", true}},
                        testing::PlistFormat::xml);
    const auto start = *Procs::startTime(::getpid());

    ASSERT_TRUE(RunningApps::registerSelf(bundleId, bundle));
    EXPECT_EQ(apps().list(), std::vector{app(::getpid(), start, "Example Editor", Policy::accessory, bundle)})
        << "the identifier is the one given; name and policy are the bundle's";

    // A copy run from a build folder: no bundle, named after its executable.
    ASSERT_TRUE(RunningApps::registerSelf(bundleId, "/home/me/build"));
    const std::string executable = std::filesystem::path(*Procs::path(::getpid())).filename();
    EXPECT_EQ(apps().withBundleId(bundleId),
              std::vector{app(::getpid(), start, executable, Policy::regular, "/home/me/build")})
        << "registering again replaces the record";
    // The plist's identifier must not have slipped into a record by either registration.
    EXPECT_TRUE(apps().withBundleId("com.example.Other").empty());
}

TEST(RunningApps, RecordsOfEndedProcessesAndMistypedRecordsAreSkippedAndDroppedAtTheNextRegistration)
{
    TempMachine machine;
    ChildProcess running;
    ChildProcess ended;
    // Both start times are read while the processes are alive, because the ended one's record
    // needs its true start time to be skipped for having ended and not for a mismatch.
    const auto runningStart = *Procs::startTime(running.pid());
    const auto endedStart = *Procs::startTime(ended.pid());
    ended.kill();
    const Json live = {{"pid", running.pid()}, {"pidStart", runningStart}, {"bundleId", bundleId}};
    ASSERT_TRUE(machine.machine().update([&](MachineState& state) {
        // Five records that must be skipped, then a good one. The second has a live pid but a
        // start time one too high, and "hidden" is not accepted as a policy.
        state.json()["runningApps"] = {
            {{"pid", ended.pid()}, {"pidStart", endedStart}, {"bundleId", bundleId}},
            {{"pid", running.pid()}, {"pidStart", runningStart + 1}},   // the pid now belongs to another process
            {{"pid", "not a number"}, {"bundleId", bundleId}},
            {{"pid", running.pid()}, {"pidStart", runningStart}, {"name", 7}},
            {{"pid", running.pid()}, {"pidStart", runningStart}, {"policy", "hidden"}},
            live,
        };
    }));
    RunningApps::App expected = app(running.pid(), runningStart, std::nullopt, Policy::regular, std::nullopt);
    EXPECT_EQ(apps().list(), std::vector{expected}) << "no bundle path, no name, no policy: regular";

    ASSERT_TRUE(RunningApps::registerSelf("com.example.Other", "/Applications/Other.app"));
    const Json records = machine.state().json()["runningApps"];
    // Registering rewrites the array: the five skipped records are gone, the live one comes first
    // and the new one follows.
    ASSERT_EQ(records.size(), 2u);
    Json kept = live;
    // The surviving record is written back with its default policy spelled out, while the missing
    // name and bundle path stay missing.
    kept["policy"] = "regular";
    EXPECT_EQ(records[0], kept);
    EXPECT_EQ(records[1]["pid"], ::getpid());
    EXPECT_EQ(records[1]["name"], "Other") << "a bundle without Info.plist is named after its folder";
}

TEST(RunningApps, WithoutAMachineNothingRunsAndNothingIsWritten)
{
    // The root points at an existing but empty directory, which does not count as a machine. A
    // refused registration must not create any state there.
    TempDir empty;
    ScopedEnv root("QUORVELLO_ROOT", empty.path().string());
    EXPECT_FALSE(RunningApps::registerSelf(bundleId, "/Applications/App.app"));
    EXPECT_TRUE(apps().list().empty());
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

} // namespace
} // namespace quorvello
