#pragma once

#include "core/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace quorvello::bench {

// A display of its own (":N") that relays every connection to a real one and counts what its clients ask as it
// passes: the requests, the replies, and the round trips, the times a client waited for an answer (counted as a reply
// that comes after requests sent since the last reply: requests sent together and answered together are one). A
// program started with DISPLAY set to it shows on the real display as ever.
class XRequestCount {
public:
    struct Counts {
        std::uint64_t requests = 0;
        std::uint64_t replies = 0;
        std::uint64_t roundTrips = 0;
    };

    // Relays to the display named (":N"), from a display number of its own, free on this computer.
    explicit XRequestCount(const std::string& display);
    ~XRequestCount();
    XRequestCount(const XRequestCount&) = delete;
    XRequestCount& operator=(const XRequestCount&) = delete;

    const std::string& display() const { return display_; }
    Counts counts() const { return {requests_.load(), replies_.load(), roundTrips_.load()}; }

private:
    void relay();

    std::string display_;
    std::string target_;
    std::string socketPath_;
    UniqueFd listening_;
    // Written to when the relay is to stop.
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> replies_{0};
    std::atomic<std::uint64_t> roundTrips_{0};
    std::thread thread_;
};

} // namespace quorvello::bench
