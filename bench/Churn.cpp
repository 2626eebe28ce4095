/*
 * Paces spawns on one background thread, reaping each child before the next, until the destructor
 * stops it.
 */
#include "Churn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace quorvello::bench {

Churn::Churn(int perSecond)
{
    if (perSecond <= 0)
        return;
    thread_ = std::thread([this, period = std::chrono::microseconds(1'000'000 / perSecond)] {
        char program[] = "/bin/true";
        char* const argv[] = {program, nullptr};
        // Deadlines step by a fixed period, 5,000 µs at 200 a second, so a slow spawn is caught
        // up, not added.
        for (auto next = std::chrono::steady_clock::now(); !stop_; std::this_thread::sleep_until(next += period)) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    });
}

Churn::~Churn()
{
    // Set before the join, which would otherwise never return; the thread may first sleep out its
    // current period.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace quorvello::bench
