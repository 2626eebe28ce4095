#pragma once

#include <optional>

namespace quorvello {

// The kernel's values that a Mac gives through sysctl.
class Sysctl {
public:
    virtual ~Sysctl() = default;

    // "kern.waketime": when the machine last woke from sleep, in seconds since 1970; 0 or nothing when it has not
    // woken since it booted, nothing when the value cannot be read.
    virtual std::optional<double> wakeTime() = 0;
};

} // namespace quorvello
