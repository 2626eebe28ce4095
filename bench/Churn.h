#pragma once

#include <atomic>
#include <thread>

namespace quorvello::bench {

// Processes coming and going as on a computer where people and agents work: `perSecond` short-lived processes a
// second (each a fork and exec of /bin/true, waited for), started on a thread of the benchmark's own while the Churn
// lives. None at a rate of 0.
class Churn {
public:
    explicit Churn(int perSecond);
    ~Churn();
    Churn(const Churn&) = delete;
    Churn& operator=(const Churn&) = delete;

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

} // namespace quorvello::bench
