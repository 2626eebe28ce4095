/*
 * Each turn of the loop runs the posted tasks, then the timers that are due, then sleeps in poll
 * until a descriptor, a new post or the next timer needs attention. Timers and watches are stored
 * with the flag of the handle returned to the caller.
 */
#include "core/PollLoop.h"

#include <poll.h>

#include <algorithm>

namespace quorvello {

void PollLoop::post(Task task)
{
    posted_.push(std::move(task));
}

TaskHandle PollLoop::after(Duration delay, Task task)
{
    auto handle = makeHandle();
    timers_.add(Steady::now() + delay, flagOf(handle), std::move(task), std::nullopt);
    return handle;
}

ScopedTask PollLoop::every(Duration interval, Task task)
{
    auto handle = makeHandle();
    timers_.add(Steady::now() + interval, flagOf(handle), std::move(task), interval);
    return ScopedTask(handle);
}

ScopedTask PollLoop::watch(int fd, Task onReadable)
{
    auto handle = makeHandle();
    watches_.add(fd, POLLIN, flagOf(handle), std::move(onReadable));
    return ScopedTask(handle);
}

ScopedTask PollLoop::watchWritable(int fd, Task onWritable)
{
    auto handle = makeHandle();
    watches_.add(fd, POLLOUT, flagOf(handle), std::move(onWritable));
    return ScopedTask(handle);
}

void PollLoop::run()
{
    quitting_ = false;
    while (!quitting_) {
        posted_.runAll();
        // The flag is tested between timers, so one that quits holds back the rest.
        while (!quitting_ && timers_.runOneDue(Steady::now())) {
        }
        if (quitting_)
            break;
        int timeoutMs = -1;
        // Tasks run in this turn may have posted more; poll then only checks the descriptors
        // without sleeping.
        if (!posted_.empty())
            timeoutMs = 0;
        else if (auto due = timers_.nextDue()) {
            // Rounded up, since 0.4 ms cut to 0 would spin until the timer is due. An overdue
            // timer gives 0, and a wait beyond a minute just takes another turn.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Steady::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
        }
        watches_.pollAndRun(timeoutMs, posted_.wakeFd());
    }
}

void PollLoop::quit()
{
    quitting_ = true;
    // The empty task wakes a sleeping poll; the flag is set first so that the woken loop sees it.
    post([] {});
}

} // namespace quorvello
