#pragma once

#include "core/Json.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The power assertions that processes hold against sleep, as the power manager lists them by process
// (Host::powerAssertions), and this process's own.
namespace quorvello::ProcessAssertions {

struct Holder {
    pid_t pid = 0;
    // Its assertions, each a dictionary in the platform's keys ("AssertType", "AssertName", "ResourcesUsed", ...).
    std::vector<Json> assertions;
};

// Every holder with its assertions; nothing when the query fails or its answer is not an object from process ids
// (decimal text) to lists of dictionaries.
std::optional<std::vector<Holder>> byProcess();
// Creates an assertion of this process of `type`, switched on, under `name`; its id, or nothing when refused.
std::optional<std::uint32_t> create(const std::string& type, const std::string& name);
// Releases one of this process's assertions; what the release gives is not reported.
void release(std::uint32_t id);

} // namespace quorvello::ProcessAssertions
