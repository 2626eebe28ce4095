#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The screen-lock grace period: how long after the screen turns off the Mac asks for the password. It decides
// whether switching the built-in screen fully off with the lid closed ends in a lock screen.
namespace quorvello::LockSetting {

// The grace period in seconds, asked afresh at every call: 0 when the Mac locks as soon as the screen turns off;
// nothing when it is not known (no key bag, a reply that is no non-empty dictionary, no "GracePeriod" in it, or a
// value there that is no number).
std::optional<std::int64_t> gracePeriod();

// The grace period as the person reads it: "Unknown" when not known, "Immediately" for 0, then "After N seconds",
// "After N minutes" or "After N hours" in whole units rounded down (the plural also for 1), and "Never" from a day
// on and for a negative value.
std::string describe(std::optional<std::int64_t> seconds);

} // namespace quorvello::LockSetting
