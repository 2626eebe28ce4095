#pragma once

#include "core/Clock.h"
#include "core/Loop.h"
#include "core/LoopParts.h"
#include "core/TimerQueue.h"

#include <functional>
#include <optional>
#include <vector>

namespace quorvello {

// Virtual time for tests: the clock stands still until advance() moves it, running every task that falls due on
// the way at its own time. A rule about 300 seconds is tested without waiting 300 seconds. Its steady clock moves
// with it.
class VirtualLoop final : public Clock, public SteadyClock, public Loop {
public:
    explicit VirtualLoop(Time start = std::chrono::system_clock::now()) : now_(start) {}

    Time now() const override { return now_; }
    Instant steadyNow() const override
    {
        return Instant(std::chrono::duration_cast<Instant::duration>(now_.time_since_epoch()));
    }

    void post(Task task) override;
    TaskHandle after(Duration delay, Task task) override;
    ScopedTask every(Duration interval, Task task) override;
    ScopedTask watch(int fd, Task onReadable) override;
    ScopedTask watchWritable(int fd, Task onWritable) override;
    // The world's time does not pass here: the look runs whenever the loop handles what is ready (runReady, each
    // step of advance) and, while waitFor waits for the world, every few milliseconds.
    ScopedTask pollEvery(Duration interval, Task look) override;

    // Runs the polled looks once, then posted tasks and the tasks of readable descriptors until nothing more is
    // ready, without moving time.
    void runReady();
    // Moves time forward by `span`, running everything that falls due, each at its own time.
    void advance(Duration span);
    // Waits in real time, up to `limit`, for a watched descriptor, a post from another thread or a polled look to
    // make `done` true. For events that come from outside the process, such as file changes.
    bool waitFor(const std::function<bool()>& done, Duration limit);
    // When the next timer falls due; nothing when no timer waits.
    std::optional<Time> nextDue() { return timers_.nextDue(); }

private:
    struct Look {
        std::shared_ptr<bool> cancelled;
        Task task;
    };
    // Runs every polled look not called off.
    void look();

    Time now_;
    TimerQueue<Time> timers_;
    FdWatches watches_;
    PostedTasks posted_;
    std::vector<Look> looks_;
};

} // namespace quorvello
