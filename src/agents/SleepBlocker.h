#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <string>

namespace quorvello {

// A process the person sees that holds a power assertion against sleep and yet does not count as work.
struct SleepBlocker {
    std::int32_t pid = 0;
    // The process name.
    std::string process;
    // The assertion's name.
    std::string name;
    // When the assertion started.
    Time since;
    // `since` is only when the assertion was first seen.
    bool sinceUnknown = false;

    bool operator==(const SleepBlocker&) const = default;
};

} // namespace quorvello
