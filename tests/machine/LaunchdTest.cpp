/*
 * Runs jobs stored in the machine's state as real shell processes while the test moves a virtual
 * clock. Launchd picks the jobs up from the state and writes their pid, run count and exit status
 * back there, so a test advances the loop and then waits for the state to change. Each job also
 * appends its label to a common file, a second record of the runs. The last case drives the
 * Clockwork with the same loop.
 */
#include "machine/Launchd.h"

#include "core/VirtualLoop.h"
#include "machine/Clockwork.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace quorvello {
namespace {

using testing::readText;
using testing::TempMachine;

using namespace std::chrono_literals;

// Tests create their Launchd or Clockwork as a local variable, so it is destroyed before the
// machine and loop it was given.
class LaunchdTest : public ::testing::Test {
protected:
    // Loads a job that appends a line to the file "runs" and then runs `rest` (a shell command).
    void load(const std::string& label, bool runAtLoad, std::optional<int> interval, const std::string& rest = "")
    {
        LaunchJobs::Job job;
        job.domain = "gui/0";
        job.label = label;
        // The shell's exit status is that of `rest`, or of echo when `rest` is empty. The label
        // goes in unquoted, so it must be a plain word.
        job.arguments = {"/bin/sh", "-c", "echo " + label + " >> '" + runs() + "'; " + rest};
        job.runAtLoad = runAtLoad;
        job.startInterval = interval;
        job.loadedAt = unixSeconds(loop.now());
        machine.machine().update([&](MachineState& state) { LaunchJobs::store(state, job); });
    }
    std::string runs() const { return machine.root() + "/runs"; }
    LaunchJobs::Job job(const std::string& label) const
    {
        // An unknown label gives a default Job rather than an error, so a misspelt one is not
        // reported as such.
        return LaunchJobs::find(machine.state(), "gui/0/" + label).value_or(LaunchJobs::Job{});
    }
    bool ranTimes(const std::string& label, int times)
    {
        return loop.waitFor([&] { return job(label).runs == times; }, 5s);
    }

    TempMachine machine;
    VirtualLoop loop;
};

TEST_F(LaunchdTest, RunsAJobAtLoadAndEveryStartInterval)
{
    load("agent", true, 60);
    Launchd launchd(machine.machine(), loop, loop);
    ASSERT_TRUE(launchd.start());
    ASSERT_TRUE(ranTimes("agent", 1));
    EXPECT_EQ(job("agent").lastRun, unixSeconds(loop.now()));
    EXPECT_EQ(job("agent").lastExitStatus, 0);
    EXPECT_FALSE(job("agent").pid);

    // One second short of the interval of 60, so the next second must start the second run.
    loop.advance(59s);
    // The condition never holds, so this just lets the loop run for 100 ms, in which an unwanted
    // run could show itself.
    loop.waitFor([] { return false; }, 100ms);
    EXPECT_EQ(job("agent").runs, 1);
    loop.advance(1s);
    ASSERT_TRUE(ranTimes("agent", 2));
    EXPECT_EQ(readText(runs()), "agent\nagent\n");
}

TEST_F(LaunchdTest, AJobLoadedLaterRunsAtItsLoadAndOnlyThen)
{
    Launchd launchd(machine.machine(), loop, loop);
    ASSERT_TRUE(launchd.start());
    // Stored after start, so Launchd has to notice the change of state by itself.
    load("once", true, std::nullopt, "exit 3");
    load("idle", false, std::nullopt);
    ASSERT_TRUE(ranTimes("once", 1));
    EXPECT_EQ(job("once").lastExitStatus, 3);
    loop.advance(3600s);
    loop.waitFor([] { return false; }, 100ms);
    EXPECT_EQ(job("once").runs, 1);
    EXPECT_EQ(job("idle").runs, 0);
}

TEST_F(LaunchdTest, NeverRunsTwoInstancesOfAJob)
{
    // exec puts sleep in place of the shell, so the recorded pid is that of sleep and the kill
    // below ends it directly.
    load("slow", true, 10, "exec sleep 30");
    Launchd launchd(machine.machine(), loop, loop);
    ASSERT_TRUE(launchd.start());
    ASSERT_TRUE(loop.waitFor([&] { return job("slow").pid.has_value(); }, 5s));
    // Six intervals pass while the first instance is still running.
    loop.advance(60s);
    loop.waitFor([] { return false; }, 100ms);
    EXPECT_EQ(readText(runs()), "slow\n");
    // No further runs once this one ends, so the test leaves no process behind.
    machine.machine().update([](MachineState& state) {
        auto slow = *LaunchJobs::find(state, "gui/0/slow");
        slow.startInterval.reset();
        LaunchJobs::store(state, slow);
    });
    ::kill(*job("slow").pid, SIGKILL);
    ASSERT_TRUE(ranTimes("slow", 1));
    // A job ended by a signal is recorded as the shell does it: 128 + 9 = 137.
    EXPECT_EQ(job("slow").lastExitStatus, 128 + SIGKILL);
}

TEST_F(LaunchdTest, OnePassRunsEveryJobAndWaits)
{
    load("first", false, std::nullopt, "exit 4");
    load("second", false, 60);
    machine.machine().update([](MachineState& state) {
        auto job = *LaunchJobs::find(state, "gui/0/second");
        job.label = "broken";
        job.arguments = {"/nonexistent/program"};
        LaunchJobs::store(state, job);
    });
    // The count includes the job whose program does not exist, and "first" runs although it has
    // neither a load run nor an interval.
    EXPECT_EQ(Launchd::runOnce(machine.machine(), loop), 3);
    EXPECT_EQ(job("first").lastExitStatus, 4);
    EXPECT_EQ(job("second").runs, 1);
    EXPECT_EQ(job("broken").lastExitStatus, 78);
}

TEST_F(LaunchdTest, TheClockworkUpdatesTelemetryAndWakesForScheduledWakes)
{
    machine.machine().update([&](MachineState& state) {
        state.sleepNow(loop.now());
        state.scheduleRelativeWake(loop.now(), 300);
    });
    Clockwork clockwork(machine.machine(), loop, loop);
    ASSERT_TRUE(clockwork.start());
    // One second before the wake is due. The counts fit an update every 30 seconds, also during
    // sleep: 299 / 30 gives 9 whole periods and 300 / 30 gives 10.
    loop.advance(299s);
    EXPECT_TRUE(machine.state().sleepState().asleep);
    EXPECT_EQ((*machine.state().battery())["PowerTelemetryData"]["SystemLoadAccumulatorCount"], 9);
    loop.advance(1s);
    EXPECT_FALSE(machine.state().sleepState().asleep);
    EXPECT_EQ(machine.state().sleepState().lastWake, unixSeconds(loop.now()));
    EXPECT_EQ((*machine.state().battery())["PowerTelemetryData"]["SystemLoadAccumulatorCount"], 10);
}

} // namespace
} // namespace quorvello
