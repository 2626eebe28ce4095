#pragma once

#include <array>

// Planning the wakes of a sleeping Mac.
namespace quorvello::WakePlan {

// The only delays, in seconds, for which the sudoers rule allows a relative wake, largest first.
inline constexpr std::array<int, 5> steps{3600, 1800, 900, 300, 60};
// The check-in intervals a person may choose, in minutes; 0 is off.
inline constexpr std::array<int, 4> checkInChoices{0, 15, 30, 60};

} // namespace quorvello::WakePlan
