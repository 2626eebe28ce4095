#pragma once

#include <array>

// Planning the wakes of a sleeping Mac.
namespace quorvello::WakePlan {

// The check-in intervals a person may choose, in minutes; 0 is off.
inline constexpr std::array<int, 4> checkInChoices{0, 15, 30, 60};

} // namespace quorvello::WakePlan
