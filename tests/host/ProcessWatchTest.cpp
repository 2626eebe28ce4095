// Following /proc from one listing to the next: exit notices for the ends, the pids given out since for the starts, a
// whole listing now and then, and no more descriptors than the limit spares.
#include "host/ProcessWatch.h"

#include "host/DescriptorLimit.h"
#include "support/ChildProcess.h"
#include "support/DescriptorsLeft.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// A clock that moves only when told.
struct TestClock final : SteadyClock {
    Instant now;
    Instant steadyNow() const override { return now; }
};

// The descriptors of this process that are pidfds.
std::vector<int> pidfds()
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == "anon_inode:[pidfd]")
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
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
// to collect them, and take pids that came round, or that were set back by hand below the last one seen, as the
// namespace gives them out. Gives 0 when the watch told each as it should, else the number of the first look that did
// not.
int followInOwnNamespace()
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
        return 100;
    ProcessFiles files(100);
    TestClock clock;
    ProcessWatch watch(files, clock);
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
    if (!after || !has(after->ended, low))
        return 7;

    // Set back by hand below the last pid seen, then given out past it between two looks: no count shows the process
    // started in between, and the whole listing that comes once the last one is old enough does.
    givesOutAfter(3999);
    const pid_t high = asleep();
    const auto seen = watch.look();
    givesOutAfter(1999);
    const pid_t setBack = asleep();
    givesOutAfter(5999);
    const pid_t beyond = asleep();
    const auto past = watch.look();
    clock.now += ProcessWatch::wholeListingEvery;
    const auto due = watch.look();
    const bool found = has(watch.listing(), setBack);
    for (const pid_t pid : {high, setBack, beyond})
        ::kill(pid, SIGKILL);
    if (!seen || !has(seen->started, high) || !past || !has(past->started, beyond))
        return 8;
    return !due && found ? 0 : 9;
}

TEST(ProcessWatch, TellsStartsAndEndsAndListsOnceThePidsCameRoundOrAfterAWhile)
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

// The exit notices and kept files lie above the descriptors reserved for the process's own work, so that a limit
// lowered below them leaves the process room at once; the next look lets go of them all, and from then on only a
// listing tells what came and went.
TEST(ProcessWatch, KeepsItsDescriptorsClearOfTheProcesssOwnAndLetsGoOnceTheLimitIsLowered)
{
    // Room to follow every process there is, and some to come.
    const testing::SoftDescriptorLimit roomy(std::max<rlim_t>(512, 4 * (ProcFs::listing().size() + 16)));
    ProcessFiles files(0);
    TestClock clock;
    ProcessWatch watch(files, clock);
    const testing::ChildProcess before;
    const int lowest = testing::lowestFreeDescriptor();
    ASSERT_TRUE(has(watch.listing(), before.pid()));
    ASSERT_TRUE(files.stat(before.pid()));
    const auto followed = pidfds();
    EXPECT_FALSE(followed.empty());
    EXPECT_TRUE(std::ranges::all_of(followed, [](int fd) { return fd >= static_cast<int>(DescriptorLimit::reserve); }));
    EXPECT_EQ(files.kept(), 1u);
    EXPECT_EQ(testing::lowestFreeDescriptor(), lowest);

    const testing::DescriptorsLeft lowered(8);
    const testing::ChildProcess after;
    EXPECT_EQ(watch.look(), std::nullopt);
    EXPECT_EQ(pidfds(), std::vector<int>{});
    EXPECT_EQ(files.kept(), 0u);
    EXPECT_TRUE(has(watch.listing(), after.pid()));
    EXPECT_EQ(pidfds(), std::vector<int>{});
}

// Without room to follow every process's end, a look cannot tell what came and went; it still tells when nothing
// did, the listing is whole, and no exit notice is held meanwhile.
TEST(ProcessWatch, WithoutRoomToFollowEveryProcessOnlyAListingTells)
{
    // Room for the exit notice of one process.
    const testing::SoftDescriptorLimit tight(DescriptorLimit::reserve + 3);
    ProcessFiles files(0);
    TestClock clock;
    ProcessWatch watch(files, clock);
    const testing::ChildProcess before;
    EXPECT_TRUE(has(watch.listing(), before.pid()));
    EXPECT_EQ(pidfds(), std::vector<int>{});
    const testing::ChildProcess after;
    EXPECT_EQ(watch.look(), std::nullopt);
    EXPECT_TRUE(has(watch.listing(), after.pid()));
    EXPECT_EQ(pidfds(), std::vector<int>{});
}

} // namespace
} // namespace quorvello
