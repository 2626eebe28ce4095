#include "core/BackgroundJob.h"

namespace quorvello {

bool BackgroundJob::start(std::function<void()> work)
{
    if (running_.exchange(true))
        return false;
    // The previous thread has finished its work; joining it here only waits for its return.
    thread_ = std::jthread([this, work = std::move(work)] {
        work();
        running_ = false;
    });
    return true;
}

} // namespace quorvello
