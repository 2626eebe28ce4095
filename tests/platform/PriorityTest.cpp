#include "platform/Priority.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <linux/ioprio.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;

struct ThreadClass {
    int policy;
    int io;

    bool operator==(const ThreadClass&) const = default;
};

std::vector<ThreadClass> threadClasses(pid_t pid)
{
    std::vector<ThreadClass> classes;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const pid_t tid = std::stoi(task.path().filename().string());
        const long io = ::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, tid);
        classes.push_back({::sched_getscheduler(tid), static_cast<int>(IOPRIO_PRIO_CLASS(io))});
    }
    return classes;
}

TEST(Priority, SlowsEveryThreadAndPutsEachBack)
{
    ChildProcess child({"/usr/bin/python3", "-c",
                        "import threading, time\n"
                        "for _ in range(3): threading.Thread(target=time.sleep, args=(60,), daemon=True).start()\n"
                        "time.sleep(60)\n"});
    ASSERT_TRUE(eventually([&] { return threadClasses(child.pid()).size() == 4; }));

    ASSERT_TRUE(Priority::slow(child.pid()));
    EXPECT_EQ(threadClasses(child.pid()), std::vector<ThreadClass>(4, {SCHED_IDLE, IOPRIO_CLASS_IDLE}));
    EXPECT_TRUE(Priority::slow(child.pid())) << "slowing again changes nothing";

    ASSERT_TRUE(Priority::normal(child.pid()));
    EXPECT_EQ(threadClasses(child.pid()), std::vector<ThreadClass>(4, {SCHED_OTHER, IOPRIO_CLASS_NONE}));
    EXPECT_TRUE(Priority::normal(child.pid())) << "nothing left slowed";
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
