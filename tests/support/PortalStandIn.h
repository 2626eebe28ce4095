#pragma once

#include "support/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

// A stand-in of the desktop portal (support/portal_stand_in.py) on the session bus of the test's environment.
namespace quorvello::testing::PortalStandIn {

// Starts it, saying the scheme given in the portal's numbers ("0" none, "1" dark, "2" light).
std::unique_ptr<ChildProcess> saying(const std::string& scheme);

// Calls `method` of its test interface with `arguments` as `busctl` writes them; false while it does not run.
bool steer(const std::string& method, std::vector<std::string> arguments = {});

} // namespace quorvello::testing::PortalStandIn
