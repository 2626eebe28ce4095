#pragma once

#include "core/Json.h"
#include "support/ChildProcess.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A stand-in of a panel's watcher of status notifier items (support/status_notifier_watcher.py) on the session bus of
// the test's environment.
namespace quorvello::testing::WatcherStandIn {

// Starts it, telling that a panel shows its items when `panel`, else that none does yet.
std::unique_ptr<ChildProcess> start(bool panel);

// Calls `method` of its test interface with `arguments` as `busctl` writes them: the answer's values, nothing while it
// does not run.
std::optional<Json> steer(const std::string& method, std::vector<std::string> arguments = {});

} // namespace quorvello::testing::WatcherStandIn
