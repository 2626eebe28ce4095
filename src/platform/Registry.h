#pragma once

#include "core/Json.h"

#include <optional>
#include <string_view>

// The power manager's root domain: whether sleep is switched off, and the lid.
namespace quorvello::Registry {

// One property of the root domain, as the system gives it, or nothing when it is missing. The program reads
// "SleepDisabled" (true: the `disablesleep` switch is on) and "AppleClamshellState" (true: the lid is shut).
std::optional<Json> rootDomain(std::string_view key);
// The sleep switch is on: "SleepDisabled" is the Boolean true (missing or of another type, it is not).
bool sleepDisabled();
// The lid counts as closed: it is shut and no external screen is attached (with no screen at all, it is closed).
bool lidClosed();
// The machine has a lid: the root domain has a clamshell state. Read on first use and kept by the power-management
// service it came from (`PowerManagement::hasClamshell`): the machine's own service is read once per process.
bool hasLid();

} // namespace quorvello::Registry
