#pragma once

#include "core/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvello::testing {

// Calls a method of a service on the session bus of the test's environment, without starting a service that does not
// run, through `busctl` with the arguments as it writes them ("s", "text"); the answer's values as busctl gives them
// in JSON, nothing when the call failed.
std::optional<Json> busCall(const std::string& service, const std::string& path, const std::string& interface,
                            const std::string& method, std::vector<std::string> arguments = {});

} // namespace quorvello::testing
