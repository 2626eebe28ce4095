#include "platform/Priority.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;
using testing::runProgram;

struct ThreadClass {
    int policy;
    std::string io;

    bool operator==(const ThreadClass&) const = default;
};

constexpr const char* idleIo = "idle\n";
constexpr const char* defaultIo = "none: prio 0\n";

std::vector<ThreadClass> threadClasses(pid_t pid)
{
    std::vector<ThreadClass> classes;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const pid_t tid = std::stoi(task.path().filename().string());
        // The I/O class as util-linux's ionice reads it: "idle", or "none: prio 0" for the default.
        classes.push_back({::sched_getscheduler(tid), runProgram({"/usr/bin/ionice", "-p", std::to_string(tid)}).out});
    }
    return classes;
}

// Runs `check` in a forked copy of this process that has given up CAP_SYS_NICE, on a child that the copy starts
// (and so one it may move to the idle class but, with RLIMIT_NICE at 0, never back). Gives the copy's exit status:
// 0 when the check held.
int withoutSchedulingPrivilege(const std::function<bool(pid_t child)>& check)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct capabilities[2]{};
        const rlimit noNicer{0, 0};
        // Dropped from the bounding set too, so that the child does not get it back when it runs its program.
        if (::syscall(SYS_capget, &header, capabilities) != 0 || ::setrlimit(RLIMIT_NICE, &noNicer) != 0
            || (::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE) != 0 && errno != EPERM))
            ::_exit(2);
        capabilities[0].effective &= ~(1u << CAP_SYS_NICE);
        capabilities[0].permitted &= ~(1u << CAP_SYS_NICE);
        if (::syscall(SYS_capset, &header, capabilities) != 0)
            ::_exit(2);
        bool held = false;
        {
            const ChildProcess child;
            held = check(child.pid());
        }
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Priority, SlowsEveryThreadAndPutsEachBack)
{
    ChildProcess child({"/usr/bin/python3", "-c",
                        "import threading, time\n"
                        "for _ in range(3): threading.Thread(target=time.sleep, args=(60,), daemon=True).start()\n"
                        "time.sleep(60)\n"});
    ASSERT_TRUE(eventually([&] { return threadClasses(child.pid()).size() == 4; }));

    ASSERT_TRUE(Priority::slow(child.pid()));
    EXPECT_EQ(threadClasses(child.pid()), std::vector<ThreadClass>(4, {SCHED_IDLE, idleIo}));
    EXPECT_TRUE(Priority::slow(child.pid())) << "slowing again changes nothing";

    ASSERT_TRUE(Priority::normal(child.pid()));
    EXPECT_EQ(threadClasses(child.pid()), std::vector<ThreadClass>(4, {SCHED_OTHER, defaultIo}));
    EXPECT_TRUE(Priority::normal(child.pid())) << "nothing left slowed";
}

TEST(Priority, NothingIsSlowedThatCouldNotBePutBack)
{
    EXPECT_EQ(withoutSchedulingPrivilege([](pid_t child) {
                  return !Priority::slow(child)
                      && threadClasses(child) == std::vector<ThreadClass>{{SCHED_OTHER, defaultIo}};
              }),
              0);
}

TEST(Priority, AProcessThatIsGoneCannotBeSlowedOrPutBack)
{
    ChildProcess child;
    const pid_t pid = child.pid();
    child.kill();
    EXPECT_FALSE(Priority::slow(pid));
    EXPECT_FALSE(Priority::normal(pid));
}

} // namespace
} // namespace quorvello
