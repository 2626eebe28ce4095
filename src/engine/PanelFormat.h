#pragma once

#include <string>

// The app's short texts for lengths of time: "25 min", "2 h", "1 h 30 min". Plain C++ without Qt, so that the
// engine's texts use them too.
namespace quorvello::PanelFormat {

// A duration given in hours, to the nearest minute: minutes below an hour ("1 min" at least), whole hours from
// 10 hours on or when the minutes come out even, else hours and minutes.
std::string hm(double hours);
// A countdown given in seconds: whole minutes rounded up below an hour ("1 min" at least), from then on as hm().
std::string minutes(double seconds);

} // namespace quorvello::PanelFormat
