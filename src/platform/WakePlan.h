#pragma once

#include <array>
#include <optional>

// Planning the wakes of a sleeping Mac.
namespace quorvello::WakePlan {

// The only delays, in seconds, for which the sudoers rule allows a relative wake, largest first.
inline constexpr std::array<int, 5> steps{3600, 1800, 900, 300, 60};
// The check-in intervals a person may choose, in minutes; 0 is off.
inline constexpr std::array<int, 4> checkInChoices{0, 15, 30, 60};

// The delay in seconds of the next relative wake, for a wake time `untilWake` seconds away (none: no wake time)
// and check-ins every `checkInMinutes` (below 1: off); nothing when no wake is wanted. The wake comes at most 30
// seconds after the wanted moment and may come well before it: the next one is planned at the next sleep.
std::optional<int> nextStep(std::optional<double> untilWake, int checkInMinutes);

} // namespace quorvello::WakePlan
