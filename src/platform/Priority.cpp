#include "platform/Priority.h"

#include "core/Files.h"
#include "core/Numbers.h"
#include "platform/IoPriority.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello::Priority {

namespace {

using IoPriority::IoClass;

constexpr int capSysNice = 23;
constexpr int highestNice = 19;
// Passes over the threads of a process that is being slowed: a thread started during a pass by a thread that was
// not slowed yet is caught by the next.
constexpr int slowingPasses = 4;

std::string taskFolder(pid_t pid)
{
    return "/proc/" + std::to_string(pid) + "/task";
}

// The process's thread ids; empty when it is gone.
std::vector<pid_t> threads(pid_t pid)
{
    std::vector<pid_t> tids;
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir(taskFolder(pid).c_str()), ::closedir);
    if (!tasks)
        return tids;
    while (const dirent* entry = ::readdir(tasks.get()))
        if (auto tid = Numbers::parseUnsigned(entry->d_name); tid && *tid >= 1 && std::in_range<pid_t>(*tid))
            tids.push_back(static_cast<pid_t>(*tid));
    return tids;
}

bool threadRuns(pid_t pid, pid_t tid)
{
    return ::access((taskFolder(pid) + "/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

// Whether this process holds CAP_SYS_NICE, which lets it set any process's scheduling.
bool maySetAnyScheduling()
{
    const auto status = Files::read("/proc/self/status");
    constexpr std::string_view key = "\nCapEff:\t";
    const auto at = status ? status->find(key) : std::string::npos;
    if (at == std::string::npos)
        return false;
    const char* first = status->data() + at + key.size();
    unsigned long long capabilities = 0;
    const auto [end, ec] = std::from_chars(first, status->data() + status->size(), capabilities, 16);
    return ec == std::errc() && end != first && (capabilities >> capSysNice & 1) != 0;
}

// Without CAP_SYS_NICE a thread may leave the idle class only while its nice value lies within the process's
// RLIMIT_NICE (20 - nice at most the limit).
bool mayLeaveIdle(pid_t pid, pid_t tid)
{
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_NICE, nullptr, &limit) != 0)
        return false;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(highestNice + 1 - nice) <= limit.rlim_cur;
}

int policy(pid_t tid)
{
    const int value = ::sched_getscheduler(tid);
    return value < 0 ? value : value & ~SCHED_RESET_ON_FORK;
}

bool setPolicy(pid_t tid, int wanted)
{
    const sched_param parameters{};
    return ::sched_setscheduler(tid, wanted, &parameters) == 0;
}

bool isSlowed(pid_t tid)
{
    return policy(tid) == SCHED_IDLE && IoPriority::of(tid) == IoClass::idle;
}

bool slowThread(pid_t tid)
{
    return (policy(tid) == SCHED_IDLE || setPolicy(tid, SCHED_IDLE))
        && (IoPriority::of(tid) == IoClass::idle || IoPriority::set(tid, IoClass::idle));
}

bool normalThread(pid_t tid)
{
    const bool scheduling = policy(tid) != SCHED_IDLE || setPolicy(tid, SCHED_OTHER);
    const bool io = IoPriority::of(tid) != IoClass::idle || IoPriority::set(tid, IoClass::none);
    return scheduling && io;
}

} // namespace

bool slow(pid_t pid)
{
    const bool privileged = maySetAnyScheduling();
    for (int pass = 0; pass < slowingPasses; ++pass) {
        const auto tids = threads(pid);
        if (tids.empty())
            return false;
        bool changed = false;
        for (pid_t tid : tids) {
            if (isSlowed(tid))
                continue;
            if ((privileged || mayLeaveIdle(pid, tid)) && slowThread(tid)) {
                changed = true;
            } else if (threadRuns(pid, tid)) {
                normal(pid);
                return false;
            }
        }
        if (!changed)
            break;
    }
    return true;
}

bool normal(pid_t pid)
{
    const auto tids = threads(pid);
    bool allNormal = !tids.empty();
    for (pid_t tid : tids)
        if (!normalThread(tid) && threadRuns(pid, tid))
            allNormal = false;
    return allNormal;
}

} // namespace quorvello::Priority
