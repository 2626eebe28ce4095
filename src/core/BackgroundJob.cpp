#include "core/BackgroundJob.h"

#include <utility>

namespace quorvello {

BackgroundJob::~BackgroundJob()
{
    std::lock_guard lock(mutex_);
    next_ = nullptr;
}

void BackgroundJob::start(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            next_ = std::move(work);
            return;
        }
        running_ = true;
    }
    // The previous thread, if any, has found no more work and is ending: joining it waits only for its return.
    thread_ = std::jthread([this, work = std::move(work)] {
        work();
        run();
    });
}

// Runs the work started meanwhile until there is none.
void BackgroundJob::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (!next_) {
                running_ = false;
                return;
            }
            work = std::exchange(next_, nullptr);
        }
        work();
    }
}

} // namespace quorvello
