#pragma once

#include "core/Json.h"

#include <sys/types.h>

#include <optional>
#include <vector>

// The power assertions that processes hold against sleep, as the power manager lists them by process
// (Host::powerAssertions).
namespace quorvello::ProcessAssertions {

struct Holder {
    pid_t pid = 0;
    // Its assertions, each a dictionary in the platform's keys ("AssertType", "AssertName", "ResourcesUsed", ...).
    std::vector<Json> assertions;
};

// Every holder with its assertions; nothing when the query fails or its answer is not an object from process ids
// (decimal text) to lists of dictionaries.
std::optional<std::vector<Holder>> byProcess();

} // namespace quorvello::ProcessAssertions
