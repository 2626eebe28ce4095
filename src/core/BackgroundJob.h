#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace quorvello {

// Work done off the loop's thread, one run at a time, so that the loop never waits for it: `start` hands the work to
// the job's thread and returns at once. Work started while a run is going runs when that run ends; of several such,
// only the last. Destroying the job drops work that has not begun and waits for the run that is going. The work
// hands its result back to the loop itself (Loop::post). Started from one thread only.
class BackgroundJob {
public:
    BackgroundJob() = default;
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    void start(std::function<void()> work);

private:
    void run();

    std::mutex mutex_;
    std::function<void()> next_;
    bool running_ = false;
    // Last, so that it is joined before the rest goes.
    std::jthread thread_;
};

} // namespace quorvello
