#pragma once

#include "core/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvello {

// The power assertions that processes hold against sleep, as the power manager lists them by process, and the ones
// this process creates and releases itself.
class PowerAssertions {
public:
    virtual ~PowerAssertions() = default;

    // An object from process id (decimal text) to the list of that process's assertions, each a dictionary in the
    // platform's keys ("AssertType", "AssertName", "Process Name", "AssertStartWhen" in seconds since 1970,
    // "AssertionOnBehalfOfPID", ...) with the types they were given; nothing when the query fails.
    virtual std::optional<Json> byProcess() = 0;
    // Creates an assertion held by this process, of a type ("PreventUserIdleDisplaySleep", ...) at a level (255:
    // on) under a name; it ends with this process at the latest. Its id, never 0; nothing when it is refused.
    virtual std::optional<std::uint32_t> create(const std::string& type, int level, const std::string& name) = 0;
    // Releases one of this process's assertions; false when it holds none with that id.
    virtual bool release(std::uint32_t id) = 0;
};

} // namespace quorvello
