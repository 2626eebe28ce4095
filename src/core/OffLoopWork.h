#pragma once

#include "core/Loop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvello {

// Work for a thread of its own whose result comes back to the loop's thread, for an owner that may go before the
// work ends: once the owner (this object) is destroyed, results still to come are dropped, and the work finishes
// on its thread without reaching anything of the owner. The work must therefore hold only values, never a
// reference to the owner or to what it reaches. The loop must outlive this object. Used on the loop's thread.
class OffLoopWork {
public:
    // Starts a job off the loop's thread: nothing given, each on a new detached thread. Tests may run the jobs
    // themselves, in the order they choose.
    using Start = std::function<void(std::function<void()> job)>;

    explicit OffLoopWork(Loop& loop, Start start = {})
        : inbox_(std::make_shared<Inbox>(loop)), start_(std::move(start))
    {
    }
    ~OffLoopWork() { inbox_->close(); }
    OffLoopWork(const OffLoopWork&) = delete;
    OffLoopWork& operator=(const OffLoopWork&) = delete;

    // Runs `work` on a new thread, then `then` with its result on the loop's thread, unless this object is gone.
    template <typename Work, typename Then>
    void run(Work work, Then then)
    {
        // A std::function is copied: the job shares what it holds.
        auto job = [inbox = inbox_, work = std::make_shared<Work>(std::move(work)),
                    then = std::make_shared<Then>(std::move(then))] {
            auto result = (*work)();
            inbox->deliver([inbox, result = std::make_shared<decltype(result)>(std::move(result)), then] {
                if (inbox->open())
                    (*then)(std::move(*result));
            });
        };
        if (start_)
            start_(std::move(job));
        else
            std::thread(std::move(job)).detach();
    }

private:
    // Where results arrive: a loop while the owner lives, nothing after.
    class Inbox {
    public:
        explicit Inbox(Loop& loop) : loop_(&loop) {}
        void deliver(Loop::Task task)
        {
            const std::lock_guard lock(mutex_);
            if (loop_)
                loop_->post(std::move(task));
        }
        void close()
        {
            const std::lock_guard lock(mutex_);
            loop_ = nullptr;
        }
        // Only on the loop's thread, which is also where close() is called.
        bool open()
        {
            const std::lock_guard lock(mutex_);
            return loop_ != nullptr;
        }

    private:
        std::mutex mutex_;
        Loop* loop_;
    };

    std::shared_ptr<Inbox> inbox_;
    Start start_;
};

} // namespace quorvello
