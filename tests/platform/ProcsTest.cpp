/*
 * Starts real child processes and compares what Procs reports with what the test already knows
 * about them: their parent, program, arguments and rough start time. A process is identified by
 * its pid and start time together, so the start time read while a child runs is the reference for
 * the later identity checks. ChildProcess serves where a sleeping program is enough; the case of a
 * child that ended uncollected forks by hand, since it has to control both moments.
 */
#include "platform/Procs.h"

#include "core/UniqueFd.h"
#include "host/ProcFs.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace quorvello {
namespace {

using testing::ChildProcess;

TEST(Procs, RecognisesAChildByPidAndStartTime)
{
    ChildProcess child({"/bin/sleep", "60"});
    auto info = Procs::info(child.pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->parent, ::getpid());
    EXPECT_EQ(info->name, "sleep");

    // Started just now: within a minute of the wall clock.
    const auto nowMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
    // Both sides count microseconds since 1970. The start is made signed before subtracting, so a
    // start slightly after the clock reading gives a small negative number, not a huge one.
    EXPECT_LT(std::llabs(static_cast<long long>(info->start) - nowMicros), 60'000'000LL);

    EXPECT_TRUE(Procs::isSame(child.pid(), info->start));
    // The match is exact: one microsecond off is already another process.
    EXPECT_FALSE(Procs::isSame(child.pid(), info->start + 1));
    EXPECT_EQ(Procs::startTime(child.pid()), info->start);

    const auto pids = Procs::allPids();
    EXPECT_NE(std::find(pids.begin(), pids.end(), child.pid()), pids.end());

    child.kill();
    EXPECT_FALSE(Procs::isSame(info->pid, info->start));
    EXPECT_FALSE(Procs::info(info->pid));
}

TEST(Procs, AProcessThatHasEndedIsGoneBeforeItsParentCollectsIt)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reading(ends[0]), holding(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        // Runs until the test lets go of the pipe.
        holding.reset();
        char ignored;
        // The read returns 0 once the last write end closes, so the child had to drop its own copy
        // first or it would wait forever. _Exit skips the exit handlers inherited from the test
        // program.
        std::_Exit(::read(reading.get(), &ignored, 1) == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    reading.reset();
    const auto running = Procs::info(child);
    ASSERT_TRUE(running);
    EXPECT_TRUE(Procs::isSame(child, running->start));
    EXPECT_TRUE(ProcFs::isSame(child, running->start));

    // Ended and not yet collected: the pid and its start time are still there, the process is not.
    holding.reset();
    siginfo_t ended{};
    // Blocks until the child has ended, while WNOWAIT leaves it uncollected for the checks below.
    ASSERT_EQ(::waitid(P_PID, child, &ended, WEXITED | WNOWAIT), 0);
    const auto zombie = Procs::info(child);
    ASSERT_TRUE(zombie);
    EXPECT_EQ(zombie->start, running->start);
    EXPECT_TRUE(zombie->ended);
    EXPECT_FALSE(Procs::isSame(child, running->start));
    EXPECT_FALSE(ProcFs::isSame(child, running->start));
    ::waitpid(child, nullptr, 0);
}

TEST(Procs, ReadsPathAndArguments)
{
    // The trailing ":" gives the shell something to do after sleep, so it cannot simply replace
    // itself with sleep and change its path and arguments.
    ChildProcess child({"/bin/sh", "-c", "sleep 60; :", "with blank"});
    EXPECT_EQ(Procs::path(child.pid()), std::filesystem::canonical("/bin/sh").string());
    EXPECT_EQ(Procs::arguments(child.pid()), (std::vector<std::string>{"/bin/sh", "-c", "sleep 60; :", "with blank"}));
    EXPECT_FALSE(Procs::path(-1));
    EXPECT_TRUE(Procs::arguments(0).empty());
}

TEST(Procs, AProcessWhoseExecutableWasDeletedKeepsItsPath)
{
    testing::TempDir dir;
    const auto copy = dir / "worker";
    std::filesystem::copy_file("/bin/sleep", copy);
    ChildProcess child({copy.string(), "60"});
    std::filesystem::remove(copy);
    // Linux adds " (deleted)" to the executable link of such a process; the path expected here is
    // without it.
    EXPECT_EQ(Procs::path(child.pid()), copy.string());
}

TEST(Procs, NameHoldsBlanksAndParentheses)
{
    testing::TempDir dir;
    const auto copy = dir / "a (b) c";
    std::filesystem::copy_file("/bin/sleep", copy);
    ChildProcess child({copy.string(), "60"});
    auto info = Procs::info(child.pid());
    ASSERT_TRUE(info);
    // Where a record wraps the name in parentheses, as Linux's stat line does, stopping at the
    // first closing one would give "a (b" and misread the parent after it.
    EXPECT_EQ(info->name, "a (b) c");
    EXPECT_EQ(info->parent, ::getpid());
}

TEST(Procs, BootTimeLiesBeforeOurOwnStart)
{
    auto own = Procs::startTime(::getpid());
    ASSERT_TRUE(own);
    const auto boot = Procs::bootTime();
    EXPECT_LE(std::chrono::duration_cast<std::chrono::microseconds>(boot.time_since_epoch()).count(),
              static_cast<long long>(*own));
    EXPECT_EQ(Procs::bootTime(), boot);
}

} // namespace
} // namespace quorvello
