#pragma once

#include "core/Clock.h"

#include <string>
#include <string_view>

// Times of day in texts for people: every one goes through here.
namespace quorvello::TimeOfDay {

// The time of day of `t` in the local time zone, written in the short form of the user's time locale (LC_ALL,
// LC_TIME or LANG; the "C" locale when that one is not installed): hours and minutes, no seconds, no date.
// "15:45" in the "C" locale, "3:45 PM" in a locale that writes 12-hour times.
std::string shortTime(Time t);

// The date and time of day of `t` in the local time zone, as the user's time locale writes a medium date with a
// short time: "01.03.2025, 07:30" in German, "Mar 1, 2025, 7:30 AM" in the "C" locale (ICU's stand-in for it).
std::string dateAndTime(Time t);

// The short strftime form made from a locale's time format (`timeFormat`, nl_langinfo's T_FMT) and its 12-hour
// format (`twelveHourFormat`, T_FMT_AMPM): %T and %r written out, the seconds with the separator before them or
// the unit after them left out, a 12-hour hour without its leading zero.
std::string shortFormat(std::string_view timeFormat, std::string_view twelveHourFormat);

} // namespace quorvello::TimeOfDay
