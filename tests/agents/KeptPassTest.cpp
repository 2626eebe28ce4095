// What the tick finds over one pass kept from tick to tick (each process read once, counters read only when asked
// for) is what it finds when every look reads the whole process table afresh: the agents, the per-app energy and the
// work no window shows, tick after tick, while processes cross thresholds, come and go between ticks, take over
// pids and replace their programs.
#include "agents/AgentWatcher.h"

#include "FakeComputer.h"
#include "platform/BackgroundWork.h"
#include "platform/EnergySampler.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// What one tick found.
struct Found {
    std::vector<AgentSession> sessions;
    std::set<pid_t> protectedPids;
    std::set<std::string> protectedBundles;
    std::vector<AppUsage> apps;
    BackgroundWork::Found work;
    // Compares all five members, so a difference in any of them fails the tick.
    bool operator==(const Found&) const = default;
};

// The agents sampled every tick, the energy every third, the background work every tick.
struct Looks {
    // The 2 s match the clock step at the end of each tick and the factor in overATick, so the
    // three belong together.
    AgentWatcher watcher{2s};
    EnergySampler sampler;
    // Kept between calls, because two ticks in three don't sample the energy and Found then
    // repeats the last result.
    std::vector<AppUsage> apps;

    Found tick(int n, const std::function<ProcessPass&()>& processes)
    {
        // `processes` is called anew for each look, so the caller decides whether the looks share
        // a pass or get one each: three calls on ticks 0, 3, 6 and 9, two on the others.
        watcher.sample(processes(), {{"/Applications/Mail.app", "Mail"}}, true, {});
        // The test calls countEveryProcess under the same n % 3 condition. If the two drift apart,
        // the kept pass is no longer asked for every counter on the ticks that sample the energy.
        if (n % 3 == 0)
            apps = sampler.sample(processes());
        return {watcher.sessions(), watcher.protectedPids(), watcher.protectedBundles(), apps,
                BackgroundWork::scan(processes())};
    }
};

struct Fixture {
    const char* what;
    // What changes before the n-th tick.
    std::function<void(FakeProcessTable&, int n)> change;
};

// Start times are in microseconds, so an hour is 3600 times 1,000,000.
constexpr std::uint64_t hour = 3'600'000'000;
// Microseconds since 1970 of the first tick.
constexpr std::uint64_t first = 1'740'830'400'000'000;

FakeProcessTable::Process& run(FakeProcessTable& table, pid_t pid, pid_t parent, const std::string& path,
                               std::uint64_t start)
{
    auto& process = table.processes[pid];
    // A process that takes over a pid must not inherit the fields of the former one, so everything
    // is reset first. Callers set the energy through the returned reference, after the reset.
    process = {};
    process.parent = parent;
    process.start = start;
    process.path = path;
    return process;
}

// Nanojoules for `watts` over one tick of 2 s.
std::uint64_t overATick(double watts)
{
    // One watt over 2 s is 2 J or 2e9 nJ, so 3 W give 6e9. The cast cuts off fractions.
    return static_cast<std::uint64_t>(watts * 2e9);
}

TEST(KeptPass, FindsWhatFreshReadingsFind)
{
    const Fixture fixtures[] = {
        {"a tool crosses its threshold while every other process stays quiet",
         [](FakeProcessTable& table, int n) {
             if (n == 0) {
                 run(table, 10, 1, "/usr/local/bin/claude", first - 3 * hour);
                 run(table, 11, 10, "/usr/bin/cargo", first - 3 * hour + 31'000'000);
                 run(table, 20, 1, "/Applications/Mail.app/Contents/MacOS/Mail", first - hour);
             }
             // cargo goes from 0.01 W to 0.06 W at tick 5. Until claude starts to draw power at
             // tick 8, cargo's counter is the only one that moves.
             table.processes.at(11).energy += overATick(n < 5 ? 0.01 : 0.06);
             table.processes.at(10).energy += overATick(n < 8 ? 0 : 0.03);
         }},
        {"processes start and end between ticks",
         [](FakeProcessTable& table, int n) {
             if (n == 0)
                 run(table, 10, 1, "/usr/local/bin/codex", first - hour);
             if (n == 3) {
                 // Tick 3 comes 6 s after the first, so a start at 5 s falls between ticks 2 and
                 // 3. The process has already used 1 J when it is first seen.
                 run(table, 12, 10, "/usr/bin/cc", first + 5'000'000).energy = 1'000'000'000;
                 run(table, 50, 1, "/Applications/Mail.app/Contents/MacOS/Mail", first + 5'000'000).energy = 7;
                 run(table, 51, 1, "/Library/Developer/CoreSimulator/bin/launchd_sim", first + 5'000'000);
             }
             if (n == 4) {
                 // The three processes were there for a single tick, so nothing the kept pass
                 // learned about them may linger.
                 table.processes.erase(12);
                 table.processes.erase(50);
                 table.processes.erase(51);
             }
             table.processes.at(10).energy += overATick(0.01 * n);
         }},
        {"pids are taken over and orphans go to the first process",
         [](FakeProcessTable& table, int n) {
             if (n == 0) {
                 run(table, 10, 1, "/usr/local/bin/gemini", first - hour);
                 run(table, 11, 10, "/usr/bin/node", first - hour);
                 run(table, 12, 11, "/usr/bin/python3", first - hour);
                 run(table, 13, 12, "/Library/Developer/CoreSimulator/bin/launchd_sim", first - hour);
             }
             if (n == 4) {
                 // The new pid 11 starts at 6e9 nJ, above the roughly 1.32e9 added for the old
                 // process in four ticks at 0.165 W. Its counter therefore doesn't fall and gives
                 // no hint of the takeover; start, path and parent do.
                 run(table, 11, 1, "/Applications/Mail.app/Contents/MacOS/Mail", first + 7'000'000).energy =
                     overATick(3);
                 // With its parent gone, pid 12 moves under pid 1 and so leaves gemini's tree,
                 // taking its child 13 along.
                 table.processes.at(12).parent = 1;
             }
             if (n == 7)
                 run(table, 13, 1, "/usr/bin/sleep", first + 13'000'000);
             for (auto& [pid, process] : table.processes)
                 process.energy += overATick(0.015 * pid);
         }},
        {"processes come under lower and higher pids, a parent ends and its child goes to the first process",
         [](FakeProcessTable& table, int n) {
             if (n == 0) {
                 run(table, 10, 1, "/usr/local/bin/claude", first - hour);
                 run(table, 11, 10, "/bin/zsh", first - hour);
                 run(table, 20, 1, "/Applications/Mail.app/Contents/MacOS/Mail", first - hour);
             }
             if (n == 2) {
                 run(table, 12, 11, "/usr/bin/cargo", first + 3'000'000);
                 run(table, 30, 10, "/Library/Developer/CoreSimulator/bin/launchd_sim", first + 3'000'000);
             }
             if (n == 4) {
                 table.processes.erase(11);
                 // cargo outlives the shell that started it and from now on has no tie to claude
                 // through its parents.
                 table.processes.at(12).parent = 1;
                 // pid 5 is lower than its parent's pid 10, so a walk in pid order meets the child
                 // before the parent. At tick 6 pid 7 joins below pid 5, two steps away from
                 // claude.
                 run(table, 5, 10, "/usr/bin/cc", first + 7'000'000);
             }
             if (n == 6) {
                 table.processes.erase(30);
                 run(table, 7, 5, "/usr/bin/ld", first + 11'000'000);
             }
             for (auto& [pid, process] : table.processes)
                 process.energy += overATick(pid == 12 || pid == 7 ? 0.2 : 0.01);
         }},
        {"processes replace their programs",
         [](FakeProcessTable& table, int n) {
             if (n == 0) {
                 run(table, 20, 1, "/bin/sh", first - hour);
                 run(table, 21, 20, "/bin/sh", first - hour);
                 run(table, 30, 1, "/Applications/Mail.app/Contents/MacOS/Mail", first - hour);
                 run(table, 40, 1, "/bin/sh", first - hour);
             }
             if (n == 3)
                 table.processes.at(20).path = "/usr/local/bin/codex";
             if (n == 5) {
                 table.processes.at(30).path = "/Applications/Notes.app/Contents/MacOS/Notes";
                 table.processes.at(40).path = "/Library/Developer/CoreSimulator/bin/launchd_sim";
             }
             if (n == 7)
                 table.processes.at(21).path = "/usr/bin/xcodebuild";
             // pid 21 draws 0.1 W from tick 0, while it is still sh, so at tick 7 its program
             // changes but its power doesn't.
             for (auto& [pid, process] : table.processes)
                 process.energy += overATick(pid == 21 ? 0.1 : 0.01);
         }},
    };
    for (const Fixture& fixture : fixtures) {
        testing::TempHome home;
        testing::FakeComputer computer;
        // `kept` lasts through all ticks and serves only `keeping`. `reading` has a watcher and a
        // sampler of its own, so each side builds its history from its own readings.
        ProcessPass kept;
        Looks keeping;
        Looks reading;
        for (int n = 0; n < 10; ++n) {
            // The table has to change before either side reads it, so that both look at the same
            // processes in this tick.
            fixture.change(computer.table, n);
            // Lives to the end of the loop's turn, so it spans all looks that `keeping` takes in
            // this tick.
            const ProcessPass::Sharing tick(kept);
            if (n % 3 == 0)
                kept.countEveryProcess();
            const Found shared = keeping.tick(n, [&]() -> ProcessPass& { return kept.now(); });
            // Owns the tick's fresh passes. Holding them by pointer keeps the references already
            // handed out valid when the vector grows.
            std::vector<std::unique_ptr<ProcessPass>> fresh;
            const Found afresh = reading.tick(n, [&]() -> ProcessPass& {
                fresh.push_back(std::make_unique<ProcessPass>());
                return fresh.back()->now();
            });
            EXPECT_EQ(shared, afresh) << fixture.what << ", tick " << n;
            computer.clock.advance(2s);
        }
        // Two empty results would be equal as well, so this makes sure that there was an agent to
        // compare, at least at the last tick.
        EXPECT_FALSE(keeping.watcher.sessions().empty()) << fixture.what;
    }
}

} // namespace
} // namespace quorvello
