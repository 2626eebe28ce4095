#pragma once

#include <chrono>
#include <filesystem>

// The names a test reads by, brought in with `using namespace testing::prelude;`: the test support's, the time
// literals and the file system.
namespace quorvello::testing::prelude {

using namespace quorvello::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

} // namespace quorvello::testing::prelude
