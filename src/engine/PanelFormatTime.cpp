/*
 * Turns times of day picked by a person into moments in the local time zone, and moments back into
 * hour and minute. All calendar work goes through a fresh ICU calendar per call, so no state is
 * shared between calls. todayAt() finds the wanted time today and a day later, and next() and
 * nextAt() choose between the two by their own rules for what is still ahead.
 */
#include "engine/PanelFormatTime.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorvello::PanelFormatTime {

namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

UDate toUDate(Time t)
{
    return std::chrono::duration_cast<Milliseconds>(t.time_since_epoch()).count();
}

Time fromUDate(UDate date)
{
    // The cast cuts off whatever is finer than the clock's own tick.
    return Time(std::chrono::duration_cast<Time::duration>(Milliseconds(date)));
}

// The calendar of the local time zone as it is now.
std::unique_ptr<icu::Calendar> localCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the detected zone, so only the calendar itself needs
    // freeing.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

} // namespace

Day todayAt(int hour, int minute, Time now)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto calendar = localCalendar();
    if (!calendar)
        return {};
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // The present moment must go in first: it supplies the date, and the fields set next replace
    // only its time of day.
    calendar->setTime(toUDate(now), status);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate today = calendar->getTime(status);
    // ICU calls do nothing once the status holds a failure, so one check covers the steps before
    // it.
    if (U_FAILURE(status))
        return {};
    calendar->add(UCAL_DATE, 1, status);
    const UDate dayAfter = calendar->getTime(status);
    if (U_FAILURE(status))
        return {fromUDate(today), std::nullopt};
    return {fromUDate(today), fromUDate(dayAfter)};
}

Time next(int hour, Time now)
{
    const Day day = todayAt(std::clamp(hour, 0, 23), 0, now);
    if (!day.today)
        return now;
    // At 13:59:30, 14:00 is only 30 seconds off, so hour 14 gives tomorrow's.
    if (*day.today > now + 60s)
        return *day.today;
    return day.dayAfter.value_or(*day.today);
}

std::optional<Time> nextAt(int hour, int minute, Time now)
{
    const Day day = todayAt(hour, minute, now);
    if (day.today && *day.today > now)
        return day.today;
    return day.dayAfter;
}

std::optional<HourAndMinute> hourAndMinute(Time t)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto calendar = localCalendar();
    if (!calendar)
        return std::nullopt;
    calendar->setTime(toUDate(t), status);
    const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    const int minute = calendar->get(UCAL_MINUTE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return HourAndMinute{hour, minute};
}

int minutesUntil(Time until, Time now)
{
    const double minutes = std::round(secondsBetween(now, until) / 60);
    // 90 seconds give 1.5, so 2; a moment already past gives 1. Clamping before the cast keeps it
    // within int's range.
    return static_cast<int>(std::clamp(minutes, 1.0, static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace quorvello::PanelFormatTime
