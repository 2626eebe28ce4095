#pragma once

#include "core/Clock.h"

#include <optional>

// Times of day that the person picks, as dates. Plain C++ without Qt, so that the commands use them too.
namespace quorvello::PanelFormatTime {

// A time of day on the day of `now` in the local time zone, and the same time of day a calendar day later;
// nothing where the calendar cannot give one. On a day when that time does not exist it is the next time that
// does; when it comes twice, the first. The time zone is read afresh at every call.
struct Day {
    // The day's, which may have passed.
    std::optional<Time> today;
    std::optional<Time> dayAfter;
};
Day todayAt(int hour, int minute, Time now);

// The next `hour` o'clock (clamped to 0...23) in the local time zone that lies more than a minute after `now`:
// today's when that is still far enough ahead, else tomorrow's.
Time next(int hour, Time now);

// The next moment after `now` at `hour`:`minute` in the local time zone: today's when it lies after now, else
// tomorrow's, so the present minute means tomorrow; nothing where the calendar cannot give one.
std::optional<Time> nextAt(int hour, int minute, Time now);

// The hour (0...23) and minute of `t` in the local time zone; nothing where the calendar cannot give them.
struct HourAndMinute {
    int hour;
    int minute;
    bool operator==(const HourAndMinute&) const = default;
};
std::optional<HourAndMinute> hourAndMinute(Time t);

// The minutes from `now` to `until`, to the nearest whole minute (halves away from zero), at least 1.
int minutesUntil(Time until, Time now);

} // namespace quorvello::PanelFormatTime
