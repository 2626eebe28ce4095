#pragma once

#include "core/Clock.h"

#include <string>

// How long ago, or how far ahead, a date is, in words for people: "Yesterday", "3 hours ago", "Last week",
// "in 2 days". Every relative date the app shows goes through here.
namespace quorvello::RelativeDate {

// Where the text stands: a sentence-start form is capitalised as the locale capitalises a sentence ("Yesterday",
// "Gestern"); inside a sentence it is written as the locale writes it there ("Used yesterday").
enum class Position { sentenceStart, inSentence };

// `then` seen from `now`, in the largest calendar unit in which the two differ (years, months, weeks, days, hours,
// minutes, seconds), counted in the user's calendar and the local time zone: named forms where the user's time
// locale has them ("yesterday", "last month", "now"), else the count with the unit's full name ("5 minutes ago").
std::string text(Time then, Time now, Position position);

} // namespace quorvello::RelativeDate
