#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quorvello::testing {

// Polls for something another process does, for at most five seconds.
inline bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace quorvello::testing
