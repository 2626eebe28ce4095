/*
 * Checks how growing energy and CPU counters become watts and cores for each application. The
 * sampler keeps the counters of the previous sample, so a test takes one sample as the reference,
 * lets time pass and counters grow, and judges the next. The fixture does this with a fake process
 * table and virtual time, which makes the rates exact. The last two tests use real child
 * processes, one with counters set by hand on virtual time, the other with real CPU time on the
 * real clock.
 */
#include "platform/EnergySampler.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "hostlinux/LinuxServices.h"
#include "support/Bundles.h"
#include "support/ChildProcess.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::PlistFormat;

// Turns joules into nanojoules and seconds into nanoseconds, the units in which the process table
// counts.
constexpr double billion = 1e9;

// Points into `apps`, so the result is valid only as long as that vector; null when no application
// has the id.
const AppUsage* entry(const std::vector<AppUsage>& apps, const std::string& id)
{
    auto it = std::ranges::find(apps, id, &AppUsage::id);
    return it == apps.end() ? nullptr : &*it;
}

// The CPU time the process has used, as the kernel counts it (user and system time).
std::chrono::duration<double> cpuTime(pid_t pid)
{
    return std::chrono::nanoseconds(LinuxProcessTable().usage(std::vector{pid}).at(0).cpu);
}

AppUsage usage(std::string id, std::string name, std::optional<std::string> bundleID, double watts, double cores,
               std::vector<std::int32_t> pids, bool system)
{
    return {std::move(id), std::move(name), std::move(bundleID), watts, cores, std::move(pids), system};
}

// A sampler over a process table of the test's own, on virtual time.
struct EnergySamplerTest : ::testing::Test {
    VirtualLoop clock;
    FakeProcessTable table;
    // Keeps pointers to `clock` and `table`, which therefore have to be declared before it.
    ScopedHost host{{.clock = &clock, .processes = &table}};
    ProcessPass processes;
    EnergySampler sampler;

    // A sample over a new pass.
    std::vector<AppUsage> sample() { return sampler.sample(processes.now()); }
    void run(pid_t pid, std::string path, std::uint64_t start = 1)
    {
        // Replaces the whole entry under the pid, counters included. Calling it again with another
        // start time thus plays a pid that was reused.
        FakeProcessTable::Process process;
        process.start = start;
        process.path = std::move(path);
        table.processes[pid] = std::move(process);
    }
    // The process uses `watts` and `cores` for `seconds`.
    void spend(pid_t pid, double watts, double cores, double seconds = 1)
    {
        auto& process = table.processes.at(pid);
        // The counters only ever add up, as 3 W for 0.2 s adds 600,000,000 nJ. Time itself does
        // not move here; a test calls wait() for that.
        process.energy += static_cast<std::uint64_t>(watts * seconds * billion);
        *process.cpu += static_cast<std::uint64_t>(cores * seconds * billion);
    }
    void wait(Duration span) { clock.advance(span); }
};

TEST_F(EnergySamplerTest, TheFirstSampleAndOneTooSoonGiveNothingButBecomeTheReference)
{
    run(10, "/usr/local/bin/node");
    EXPECT_TRUE(sample().empty()) << "the first sample only records the counters";
    wait(200ms);
    spend(10, 3, 1, 0.2);
    EXPECT_TRUE(sample().empty()) << "0.2 s is too soon";
    wait(1s);
    // Were the first sample still the reference, the rate would be (0.6 + 2) J / 1.2 s, about 2.17
    // W. Exactly 2 W and 0.5 cores show that the sample taken too soon replaced it.
    spend(10, 2, 0.5);
    EXPECT_EQ(sample(), std::vector{usage("node", "node", std::nullopt, 2, 0.5, {10}, false)})
        << "measured since the sample that was too soon";
}

TEST_F(EnergySamplerTest, ProcessesCountForTheirOutermostBundleOrTheirExecutableSortedByPower)
{
    testing::TempDir dir;
    const auto outer = dir / "Outer.app";
    testing::makeBundle(outer, {{"CFBundleName", "Outer Editor"}, {"CFBundleIdentifier", "com.example.outer"}},
                        PlistFormat::xml);
    // The helper lies inside the outer bundle and has an identifier of its own, yet must be
    // counted for the outer one.
    const auto inner = outer / "Contents/Frameworks/Helper.app";
    testing::makeBundle(inner, {{"CFBundleName", "Helper"}, {"CFBundleIdentifier", "com.example.helper"}},
                        PlistFormat::xml);
    run(20, (outer / "Contents/MacOS/Outer").string());
    run(21, (inner / "Contents/MacOS/Helper").string());
    run(30, "/usr/libexec/indexer");
    run(31, "/usr/local/bin/node");
    sample();
    wait(1s);
    spend(20, 1, 0.25);
    spend(21, 2, 0.5);
    spend(30, 5, 1);
    spend(31, 0.5, 0);
    // Pids 20 and 21 add up to 1 + 2 = 3 W and 0.25 + 0.5 = 0.75 cores under the outer bundle's
    // path. The order is by falling power: 5, 3, 0.5. The program in /usr/libexec is marked as
    // system, the one in /usr/local/bin is not.
    const std::vector expected{
        usage("indexer", "indexer", std::nullopt, 5, 1, {30}, true),
        usage(outer.string(), "Outer Editor", "com.example.outer", 3, 0.75, {20, 21}, false),
        usage("node", "node", std::nullopt, 0.5, 0, {31}, false),
    };
    EXPECT_EQ(sample(), expected);

    // From here on the same processes run, so what was learnt about them must be reused. The idle
    // ones still appear, hence three entries although only pid 30 spends anything.
    const int infoReads = table.infoReads;
    wait(1s);
    spend(30, 5, 1);
    EXPECT_EQ(sample().size(), 3u);
    EXPECT_EQ(table.infoReads, infoReads) << "a steady system reads no process again";
}

TEST_F(EnergySamplerTest, AReusedPidIsANewProcessAProgramReplacedCountsForTheNewOneAndCountersThatFellAreLeftOutOnce)
{
    run(40, "/opt/old/tool", 1000);
    run(41, "/opt/bin/worker");
    sample();
    wait(1s);
    spend(40, 1, 0);
    spend(41, 1, 0);
    ASSERT_TRUE(entry(sample(), "tool"));

    // Pid 40 now belongs to a process started later, whose counters are far above the old one's, and the
    // worker's counter was set back.
    run(40, "/opt/new/other", 2000);
    // Compared by pid alone, the counters would differ by 50 - 1 = 49 J and show 49 W that nobody
    // used. The start time tells the two processes apart.
    spend(40, 50, 0);
    // The last sample saw at least 1 J here, so the difference is negative; as an unsigned number
    // it would wrap to a huge value.
    table.processes.at(41).energy = 0;
    wait(1s);
    EXPECT_TRUE(sample().empty()) << "no delta against another process, none below zero";

    wait(1s);
    spend(40, 2, 0);
    spend(41, 1, 0);
    const auto apps = sample();
    EXPECT_EQ(apps, (std::vector{usage("other", "other", std::nullopt, 2, 0, {40}, false),
                                 usage("worker", "worker", std::nullopt, 1, 0, {41}, false)}))
        << "the new process under its own name, the worker counted again";

    // The worker replaces its program through exec(): the same process, counted for what it runs now.
    table.processes.at(41).path = "/opt/bin/compiler";
    // Only the path changed, not the start time, so the history still holds and the 1 J shows at
    // once under the new name. The idle process stays listed with 0 W.
    wait(1s);
    spend(41, 1, 0);
    EXPECT_EQ(sample(), (std::vector{usage("compiler", "compiler", std::nullopt, 1, 0, {41}, false),
                                     usage("other", "other", std::nullopt, 0, 0, {40}, false)}));
}

TEST_F(EnergySamplerTest, AFailedProcessListGivesAnEmptySampleAndHistory)
{
    run(50, "/usr/local/bin/node");
    sample();
    // Keeps the counters too, so that the same processes can come back as if only the list had
    // failed.
    const auto everyone = table.processes;
    table.processes.clear();
    wait(1s);
    EXPECT_TRUE(sample().empty());
    table.processes = everyone;
    // With the old history kept, this would show as 1 J over 2 s, that is 0.5 W.
    spend(50, 1, 0);
    wait(1s);
    EXPECT_TRUE(sample().empty()) << "the history went with the failed list";
}

// The machine's own energy counters, on virtual time: a rate just below 500 W counts, 500 W is a bogus reading.
TEST(EnergySampler, ReadingsOf500WattsOrMoreAreLeftOut)
{
    testing::TempMachine machine;
    testing::TempDir dir;
    VirtualLoop clock;
    ScopedHost host({.clock = &clock});
    // Copies under names of their own, because a program outside a bundle is listed by its
    // executable's name; entry() can then find each one.
    std::filesystem::copy_file("/bin/sleep", dir / "quorvello-kept");
    std::filesystem::copy_file("/bin/sleep", dir / "quorvello-bogus");
    ChildProcess kept({(dir / "quorvello-kept").string(), "60"});
    ChildProcess bogus({(dir / "quorvello-bogus").string(), "60"});
    const auto count = [&](const ChildProcess& child, std::string nanojoules) {
        ASSERT_EQ(machine.control({"energy", "counter", std::to_string(child.pid()), nanojoules}).code, 0);
    };
    count(kept, "1000");
    count(bogus, "1000");
    ProcessPass processes;
    EnergySampler sampler;
    sampler.sample(processes.now());
    clock.advance(1s);
    // Over exactly one virtual second, 499,900,001,000 - 1,000 nJ is 499.9 W, while the other
    // child's counter grows by 500,000,000,000 nJ, exactly 500 W. The limit itself is thus already
    // left out.
    count(kept, "499900001000");
    count(bogus, "500000001000");
    const auto apps = sampler.sample(processes.now());
    const AppUsage* found = entry(apps, "quorvello-kept");
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->watts, 499.9, 1e-9);
    EXPECT_EQ(found->pids, std::vector<std::int32_t>{kept.pid()});
    EXPECT_FALSE(entry(apps, "quorvello-bogus"));
}

// Real busy processes in application bundles, their energy estimated from their CPU time at the machine's watts per
// core: one whose Info.plist is XML, one whose Info.plist is binary (read as no property list).
TEST(EnergySampler, ABusyProcessInABundleShowsAboutOneCore)
{
    testing::TempMachine machine;
    ASSERT_EQ(machine.control({"energy", "watts-per-core", "3"}).code, 0);
    testing::TempDir dir;
    const auto xml = dir / "Busy.app";
    const auto binary = dir / "Spin.app";
    testing::makeBundle(xml, {{"CFBundleName", "Busy Worker"}, {"CFBundleIdentifier", "com.example.busy"}},
                        PlistFormat::xml);
    testing::makeBundle(binary, {{"CFBundleName", "Spin Worker"}, {"CFBundleIdentifier", "com.example.spin"}},
                        PlistFormat::binary);
    const auto loop = [](const std::filesystem::path& executable) {
        // A shell loop without a pause, so the process takes as much of one core as the machine
        // gives it.
        return std::vector<std::string>{executable.string(), "-c", "while :; do :; done"};
    };
    ChildProcess busy(loop(testing::copyExecutable(xml, "/bin/sh", "Busy")));
    ChildProcess spin(loop(testing::copyExecutable(binary, "/bin/sh", "Spin")));

    ProcessPass processes;
    EnergySampler sampler;
    // The test's own readings enclose both samples, so their span is slightly longer than the
    // sampler's. The comparison of cores below allows 0.1 for that.
    const auto before = std::chrono::steady_clock::now();
    const auto busyBefore = cpuTime(busy.pid());
    const auto spinBefore = cpuTime(spin.pid());
    sampler.sample(processes.now());
    std::this_thread::sleep_for(1s);
    const auto apps = sampler.sample(processes.now());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - before;
    const double busyCores = (cpuTime(busy.pid()) - busyBefore) / wall;
    const double spinCores = (cpuTime(spin.pid()) - spinBefore) / wall;

    struct Expected {
        std::filesystem::path bundle;
        pid_t pid;
        std::string name;
        std::optional<std::string> bundleID;
        double cores;
    };
    // With the binary Info.plist the bundle is still found by its path, but the name is "Spin"
    // rather than "Spin Worker", and there is no identifier.
    for (const auto& [bundle, pid, name, bundleID, cores] :
         {Expected{xml, busy.pid(), "Busy Worker", "com.example.busy", busyCores},
          Expected{binary, spin.pid(), "Spin", {}, spinCores}}) {
        const AppUsage* found = entry(apps, bundle.string());
        ASSERT_TRUE(found) << bundle;
        EXPECT_EQ(found->name, name);
        EXPECT_EQ(found->bundleID, bundleID);
        EXPECT_EQ(found->pids, std::vector<std::int32_t>{pid});
        EXPECT_FALSE(found->system);
        // A busy loop keeps about one core busy, less on a loaded machine: the share the kernel gave it.
        EXPECT_GT(found->cores, 0.0) << name;
        EXPECT_NEAR(found->cores, cores, 0.1) << name;
        // Checked against the sampler's own cores, so the 3 W per core must hold however busy the
        // machine is.
        EXPECT_NEAR(found->watts, found->cores * 3, 1e-6) << name;
    }
}

} // namespace
} // namespace quorvello
