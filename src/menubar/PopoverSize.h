#pragma once

#include <optional>

// The popover's size: always 320 points wide, as tall as the page it shows within the screen.
namespace quorvello::PopoverSize {

inline constexpr double width = 320;
// The height of the smallest page.
inline constexpr double lowest = 120;

// 620 for the settings page, else the panel's measured height rounded up to a whole point, at least 120; at most
// the screen's visible height minus 40, or 860 without a screen (the upper bound wins over the minimum).
double height(bool settingsPage, double panelHeight, std::optional<double> visibleScreenHeight);
// Whether a content of `currentWidth` x `currentHeight` must be resized for `height`: not when it is 320 wide and
// within 1 point of it.
bool needsResize(double currentWidth, double currentHeight, double height);

} // namespace quorvello::PopoverSize
