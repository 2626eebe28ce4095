#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <string>

namespace quorvello {

// One power assertion that asks the system to stay awake, seen by the process it is held for: an app the person runs.
// Agent sampling counts a young one as work and only shows one six hours old or older.
struct SleepBlocker {
    std::int32_t pid = 0;
    // The name shown to the person: the running application's, else the executable's file name, else the process
    // name the assertion was reported with.
    std::string process;
    // The assertion's name, or its type when it has none.
    std::string name;
    // When the assertion started.
    Time since;
    // `since` is only when the assertion was first seen.
    bool sinceUnknown = false;

    bool operator==(const SleepBlocker&) const = default;

    // Its identity in lists: the pid, "-" and the assertion's name.
    std::string id() const { return std::to_string(pid) + "-" + name; }
};

} // namespace quorvello
