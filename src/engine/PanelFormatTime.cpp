#include "engine/PanelFormatTime.h"

#include <unicode/calendar.h>

#include <algorithm>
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
    return Time(std::chrono::duration_cast<Time::duration>(Milliseconds(date)));
}

} // namespace

Time next(int hour, Time now)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return now;
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setTime(toUDate(now), status);
    calendar->set(UCAL_HOUR_OF_DAY, std::clamp(hour, 0, 23));
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate today = calendar->getTime(status);
    if (U_FAILURE(status))
        return now;
    if (fromUDate(today) > now + 60s)
        return fromUDate(today);
    calendar->add(UCAL_DATE, 1, status);
    const UDate tomorrow = calendar->getTime(status);
    return U_FAILURE(status) ? fromUDate(today) : fromUDate(tomorrow);
}

} // namespace quorvello::PanelFormatTime
