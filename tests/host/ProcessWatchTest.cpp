// Following /proc from one listing to the next: exit notices for the ends, the pids given out since for the starts.
#include "host/ProcessWatch.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace quorvello {
namespace {

bool has(const std::vector<ProcessTable::Entry>& entries, pid_t pid)
{
    return std::ranges::find(entries, pid, &ProcessTable::Entry::pid) != entries.end();
}

bool has(const std::vector<pid_t>& pids, pid_t pid)
{
    return std::ranges::find(pids, pid) != pids.end();
}

// The next pid the namespace gives out is the one after `pid`.
void givesOutAfter(pid_t pid)
{
    std::ofstream("/proc/sys/kernel/ns_last_pid") << pid;
}

pid_t asleep()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        ::_exit(0);
    }
    return pid;
}

bool isZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    return text.find(") Z ") != std::string::npos;
}

// The first process of a pid namespace of its own, with /proc showing it: processes start, end, wait for their parent
// to collect them, and take pids that came round, as the namespace gives them out. Gives 0 when the watch told each as
// it should, else the number of the first look that did not.
int followInOwnNamespace()
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
        return 100;
    ProcessFiles files(100);
    ProcessWatch watch(files, 100);
    if (!has(watch.listing(), 1))
        return 1;

    givesOutAfter(4999);
    const pid_t started = asleep();
    const auto first = watch.look();
    if (started != 5000 || !first || !has(first->started, started) || !first->ended.empty())
        return 2;

    const pid_t ending = ::fork();
    if (ending == 0)
        ::_exit(0);
    while (!isZombie(ending))
        ::usleep(1000);
    const auto waiting = watch.look();
    if (!waiting || !has(waiting->started, ending) || has(waiting->ended, ending))
        return 3;
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);
    ::waitpid(ending, nullptr, 0);
    const auto collected = watch.look();
    if (!collected || !has(collected->ended, started) || !has(collected->ended, ending) || !collected->started.empty())
        return 4;

    givesOutAfter(99);
    const pid_t low = asleep();
    if (low != 100 || watch.look())
        return 5;
    const bool listed = has(watch.listing(), low);
    ::kill(low, SIGKILL);
    ::waitpid(low, nullptr, 0);
    if (!listed)
        return 6;
    const auto after = watch.look();
    return after && has(after->ended, low) ? 0 : 7;
}

TEST(ProcessWatch, TellsStartsAndEndsAndListsOnceThePidsCameRound)
{
    const pid_t parent = ::fork();
    if (parent == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(101);
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(followInOwnNamespace());
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 102);
    }
    int status = 0;
    ::waitpid(parent, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 101 || WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no pid namespace with a /proc of its own may be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the look that told otherwise";
}

// Without room to follow every process's end, a look cannot tell what came and went; it still tells when nothing
// did, and the listing is whole.
TEST(ProcessWatch, WithoutRoomToFollowEveryProcessOnlyAListingTells)
{
    ProcessFiles files(100);
    ProcessWatch watch(files, 1);
    const testing::ChildProcess before;
    EXPECT_TRUE(has(watch.listing(), before.pid()));
    const testing::ChildProcess after;
    EXPECT_EQ(watch.look(), std::nullopt);
    EXPECT_TRUE(has(watch.listing(), after.pid()));
}

} // namespace
} // namespace quorvello
