#pragma once

#include <string>

// The app's short texts for lengths of time ("25 min", "2 h", "1 h 30 min") and for power ("9.9 W", "12 W"). Plain
// C++ without Qt, so that the engine's texts use them too.
namespace quorvello::PanelFormat {

// A duration given in hours, to the nearest minute: minutes below an hour ("1 min" at least), whole hours from
// 10 hours on or when the minutes come out even, else hours and minutes.
std::string hm(double hours);
// A countdown given in seconds: whole minutes rounded up below an hour ("1 min" at least), from then on as hm().
std::string minutes(double seconds);
// How long to stay awake, as the timer and the holds name it: "45 min" below an hour and a half (the fraction cut
// off), else hours with one decimal, a whole number without it: "1.5 hours", "2 hours". A period that has passed
// already reads as given: "-5 min".
std::string awakeDuration(double minutes);
// A power figure: one decimal below 10 W, none from 10 W on ("9.9 W", "10 W"), independent of the locale.
std::string watts(double watts);
// The number that watts() shows: rounded to tenths below 10 W, to whole watts from 10 W on.
double shownWatts(double watts);

} // namespace quorvello::PanelFormat
