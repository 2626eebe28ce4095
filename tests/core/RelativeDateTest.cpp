/*
 * Checks how one moment is worded as seen from another, in English and in German. A single table
 * holds the pairs of moments with both expected texts; expectAll walks it for one language, and
 * the test calls it once under each locale. The time zone is set first, since whether a day has
 * passed is a matter of the local calendar.
 */
#include "core/RelativeDate.h"

#include "core/IsoTime.h"
#include "support/Locales.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;
using Position = RelativeDate::Position;

// Both times carry their offset, so the moments are fixed whatever the zone; TZ only decides on
// which local day they fall. The unit goes by what has fully passed on the calendar: from 20
// January to 12 March is one whole month and not two, so the row expects "Last month".
struct Case {
    const char* then;
    const char* now;
    Position position;
    const char* english;
    const char* german;
};

// Times in Berlin's zone, which moved its clocks forward at 02:00 on 30 March 2025.
const Case cases[] = {
    {"2025-03-12T15:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "Now", "Jetzt"},
    {"2025-03-12T14:59:30+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "30 seconds ago",
     "Vor 30 Sekunden"},
    {"2025-03-12T14:55:00+01:00", "2025-03-12T15:00:00+01:00", Position::inSentence, "5 minutes ago",
     "vor 5 Minuten"},
    {"2025-03-12T13:30:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "1 hour ago",
     "Vor 1 Stunde"},
    // Forty minutes across midnight: the day has changed, but not by a whole day.
    {"2025-03-11T23:30:00+01:00", "2025-03-12T00:10:00+01:00", Position::sentenceStart, "40 minutes ago",
     "Vor 40 Minuten"},
    {"2025-03-11T09:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "Yesterday", "Gestern"},
    {"2025-03-11T09:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::inSentence, "yesterday", "gestern"},
    // A calendar day, though only 23 hours passed over the change of the clocks.
    {"2025-03-29T12:00:00+01:00", "2025-03-30T12:00:00+02:00", Position::sentenceStart, "Yesterday", "Gestern"},
    {"2025-03-09T15:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "3 days ago",
     "Vor 3 Tagen"},
    {"2025-03-02T15:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "Last week",
     "Letzte Woche"},
    {"2025-01-20T15:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "Last month",
     "Letzten Monat"},
    {"2022-02-01T15:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "3 years ago",
     "Vor 3 Jahren"},
    {"2025-03-12T17:00:00+01:00", "2025-03-12T15:00:00+01:00", Position::sentenceStart, "In 2 hours",
     "In 2 Stunden"},
};

// The pointer to member picks the column with the expected language. The parsed times are
// dereferenced directly, so each row has to hold valid ISO times.
void expectAll(const char* Case::*expected)
{
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDate::text(*IsoTime::parse(c.then), *IsoTime::parse(c.now), c.position), c.*expected)
            << c.then << " seen from " << c.now;
}

TEST(RelativeDate, TheLargestCalendarUnitThatDiffersInTheUsersLocale)
{
    ScopedEnv zone("TZ", "Europe/Berlin");
    {
        // Confined to a block, so that it is undone before the German run.
        ScopedEnv locale("LC_ALL", "C");
        expectAll(&Case::english);
    }
    const testing::CompiledLocale german("de_DE");
    // LC_ALL overrides LC_TIME, so it has to be unset for the German locale to take effect.
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv time("LC_TIME", german.name());
    expectAll(&Case::german);
}

} // namespace
} // namespace quorvello
