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

// Whether it tells that a panel shows its items: from the start; not until the test says so (a watcher that runs
// apart from any panel); or it never answers a call at all.
enum class Mode { panel, none, silent };

std::unique_ptr<ChildProcess> start(Mode mode);
// A peer of its own that reads the pictures of the item `service` through Get, or GetAll, and runs until it is ended.
std::unique_ptr<ChildProcess> reader(const std::string& service, bool all);

// Calls `method` of its test interface with `arguments` as `busctl` writes them: the answer's values, nothing while it
// does not run.
std::optional<Json> steer(const std::string& method, std::vector<std::string> arguments = {});

} // namespace quorvello::testing::WatcherStandIn
