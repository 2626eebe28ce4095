#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace quorvello {

// Work done off the loop's thread, one run at a time, so that the loop never waits for it: `start` runs the work
// on a thread of its own, unless the previous run is still going, and returns at once. Destroying the job waits
// for the run that is going. The work hands its result back to the loop itself (Loop::post).
class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // False, starting nothing, while the previous run is still going.
    bool start(std::function<void()> work);

private:
    std::atomic<bool> running_{false};
    // Last, so that it is joined before the flag goes.
    std::jthread thread_;
};

} // namespace quorvello
