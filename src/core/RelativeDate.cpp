#include "core/RelativeDate.h"

#include "core/DateLocale.h"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <utility>

namespace quorvello::RelativeDate {

namespace {

// The calendar fields whose difference is told, largest first, with the unit that tells it.
constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> units[] = {
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},          {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},  {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},   {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
};

UDate icuDate(Time t)
{
    return static_cast<UDate>(unixSeconds(t) * 1000);
}

// The first field, largest first, in which `then` differs from `now`, and by how much: negative for the past.
// Each difference is taken from what the larger ones left, as a calendar counts (a month back from 31 March is
// 28 or 29 February).
std::pair<int32_t, URelativeDateTimeUnit> largestDifference(const icu::Locale& locale, Time then, Time now)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), locale, status));
    if (U_FAILURE(status) || !calendar)
        return {0, UDAT_REL_UNIT_SECOND};
    calendar->setTime(icuDate(now), status);
    for (const auto& [field, unit] : units) {
        const int32_t difference = calendar->fieldDifference(icuDate(then), field, status);
        if (U_FAILURE(status))
            break;
        if (difference != 0)
            return {difference, unit};
    }
    return {0, UDAT_REL_UNIT_SECOND};
}

} // namespace

std::string text(Time then, Time now, Position position)
{
    const icu::Locale locale = TimeOfDay::dateLocale();
    UErrorCode status = U_ZERO_ERROR;
    const icu::RelativeDateTimeFormatter format(locale, nullptr, UDAT_STYLE_LONG,
                                                position == Position::sentenceStart
                                                    ? UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE
                                                    : UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE,
                                                status);
    if (U_FAILURE(status))
        return {};
    const auto [offset, unit] = largestDifference(locale, then, now);
    icu::UnicodeString words;
    format.format(static_cast<double>(offset), unit, words, status);
    if (U_FAILURE(status))
        return {};
    std::string out;
    return words.toUTF8String(out);
}

} // namespace quorvello::RelativeDate
