#pragma once

#include "core/Loop.h"
#include "core/LoopParts.h"
#include "core/TimerQueue.h"

#include <atomic>
#include <chrono>

namespace quorvello {

// The event loop of processes without a user interface: timers on the monotonic clock, descriptor watches and
// posted tasks, driven by poll(2) on the thread that calls run().
class PollLoop final : public Loop {
public:
    void post(Task task) override;
    TaskHandle after(Duration delay, Task task) override;
    ScopedTask every(Duration interval, Task task) override;
    ScopedTask watch(int fd, Task onReadable) override;
    ScopedTask watchWritable(int fd, Task onWritable) override;

    // Runs tasks until quit() is called (from any thread, or from a task).
    void run();
    void quit();

private:
    using Steady = std::chrono::steady_clock;
    TimerQueue<Steady::time_point> timers_;
    FdWatches watches_;
    PostedTasks posted_;
    std::atomic<bool> quitting_ = false;
};

} // namespace quorvello
