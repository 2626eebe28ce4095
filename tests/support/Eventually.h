#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quorvello::testing {

// Polls for something another process does, for at most `limit`: by default a bound only against a hang, long enough
// for a computer however busy.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::minutes(1))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace quorvello::testing
