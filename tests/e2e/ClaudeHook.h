#pragma once

#include "core/Json.h"
#include "support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quorvello::testing {

// Claude Code running one of its hooks: a shell under the name claude in `folder`, started without the machine in
// its environment, that runs the hook's line through /bin/sh with the hook's input and then stays, still as claude.
// Given once the line has ended; a line that ended with another status than 0 fails the test.
std::unique_ptr<ChildProcess> claudeRunningHook(const std::filesystem::path& folder, const std::string& line,
                                                const Json& input);

} // namespace quorvello::testing
