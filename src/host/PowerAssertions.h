#pragma once

#include "core/Json.h"

#include <optional>

namespace quorvello {

// The power assertions that processes hold against sleep, as the power manager lists them by process.
class PowerAssertions {
public:
    virtual ~PowerAssertions() = default;

    // An object from process id (decimal text) to the list of that process's assertions, each a dictionary in the
    // platform's keys ("AssertType", "AssertName", "Process Name", "AssertStartWhen" in seconds since 1970,
    // "AssertionOnBehalfOfPID", ...) with the types they were given; nothing when the query fails.
    virtual std::optional<Json> byProcess() = 0;
};

} // namespace quorvello
