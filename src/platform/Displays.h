#pragma once

#include "core/Loop.h"
#include "host/DisplayConfiguration.h"
#include "host/Registration.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The displays attached to the machine.
namespace quorvello::Displays {

// At least one online display is not the built-in one; false when the displays cannot be listed.
bool externalConnected();
// The notch of each online display, in the displays' order; empty when the displays cannot be listed.
std::vector<std::optional<DisplayNotch>> notches();
// `onChange` runs on the loop's thread after the displays change, while the registration lives.
std::unique_ptr<Registration> watch(Loop& loop, std::function<void()> onChange);

} // namespace quorvello::Displays
