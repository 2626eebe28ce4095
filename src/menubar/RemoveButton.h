#pragma once

#include "menubar/Controls.h"

#include <functional>

// The button that takes a row off its list: "minus.circle.fill" at 14 points in the secondary colour, borderless,
// named and tipped "Remove".
namespace quorvello::RemoveButton {

Button* make(std::function<void()> action);

constexpr double symbolPoints = 14;

} // namespace quorvello::RemoveButton
