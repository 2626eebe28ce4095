/*
 * Runs timers, posted tasks, descriptor watches and polled looks against a time that moves only in
 * advance(). Every registration except post() stores its task with a cancel flag taken from the
 * handle it gives back. runReady() is the step the rest is built on: advance() runs it before the
 * first timer and after each one, waitFor() at its start and whenever a wait brings something.
 */
#include "core/VirtualLoop.h"

#include <poll.h>

#include <chrono>

namespace quorvello {

namespace {

// How often waitFor runs the polled looks.
constexpr std::chrono::milliseconds lookPace(10);

} // namespace

void VirtualLoop::post(Task task)
{
    posted_.push(std::move(task));
}

TaskHandle VirtualLoop::after(Duration delay, Task task)
{
    auto handle = makeHandle();
    timers_.add(now_ + delay, flagOf(handle), std::move(task), std::nullopt);
    return handle;
}

ScopedTask VirtualLoop::every(Duration interval, Task task)
{
    auto handle = makeHandle();
    timers_.add(now_ + interval, flagOf(handle), std::move(task), interval);
    return ScopedTask(handle);
}

ScopedTask VirtualLoop::watch(int fd, Task onReadable)
{
    auto handle = makeHandle();
    watches_.add(fd, POLLIN, flagOf(handle), std::move(onReadable));
    return ScopedTask(handle);
}

ScopedTask VirtualLoop::watchWritable(int fd, Task onWritable)
{
    auto handle = makeHandle();
    watches_.add(fd, POLLOUT, flagOf(handle), std::move(onWritable));
    return ScopedTask(handle);
}

ScopedTask VirtualLoop::pollEvery(Duration, Task look)
{
    auto handle = makeHandle();
    looks_.push_back({flagOf(handle), std::move(look)});
    return ScopedTask(handle);
}

void VirtualLoop::look()
{
    std::erase_if(looks_, [](const Look& look) { return *look.cancelled; });
    // A look may poll more or call looks off: run a snapshot, skipping those called off meanwhile.
    const auto looks = looks_;
    for (const auto& look : looks)
        if (!*look.cancelled)
            look.task();
}

void VirtualLoop::runReady()
{
    look();
    // The timeout of 0 takes only descriptors that are ready now. It repeats because a task may
    // post another or make a descriptor readable, so a task that posts itself anew each time would
    // keep this from returning.
    do {
        posted_.runAll();
    } while (watches_.pollAndRun(0, posted_.wakeFd()) || !posted_.empty());
}

void VirtualLoop::advance(Duration span)
{
    const Time end = now_ + span;
    runReady();
    while (auto due = timers_.nextDue()) {
        if (*due > end)
            break;
        // A timer may be due before now_, as with a negative delay; the maximum keeps time from
        // running backwards.
        now_ = std::max(now_, *due);
        timers_.runOneDue(now_);
        runReady();
    }
    now_ = end;
}

bool VirtualLoop::waitFor(const std::function<bool()>& done, Duration limit)
{
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + limit;
    runReady();
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        // Less than a whole millisecond left truncates to 0 and counts as expired.
        if (left <= 0)
            return false;
        const auto wait = looks_.empty() ? left : std::min<long long>(left, lookPace.count());
        if (watches_.pollAndRun(static_cast<int>(wait), posted_.wakeFd()) || !posted_.empty() || !looks_.empty())
            runReady();
    }
    return true;
}

} // namespace quorvello
