// The moment a wake-time text names.
#include "commands/CommandCenter.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "core/Utf8.h"
#include "engine/PanelFormatTime.h"

#include <cmath>
#include <vector>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// A wake is more than a minute ahead; one given in Unix seconds is less than a week ahead.
constexpr auto soonest = 60s;
constexpr auto latest = std::chrono::days(7);

// A whole number with an optional "+" or "-" before its digits.
std::optional<long long> signedInteger(std::string_view piece)
{
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        if (piece.starts_with('-'))
            return std::nullopt;
    }
    return Numbers::parseInteger(piece);
}

} // namespace

std::optional<Time> CommandCenter::parseWakeTime(std::string_view text, Time now)
{
    const std::string_view trimmed = Utf8::withoutBlanksAtEnds(text);

    // Unix seconds, fraction kept, from a minute to a week ahead. A text that reads as infinite or not a number
    // goes on, to name nothing as a time of day either.
    if (const auto seconds = Numbers::parseDouble(trimmed); seconds && std::isfinite(*seconds)) {
        const Time at = fromUnixSeconds(*seconds);
        if (at > now + soonest && at < now + latest)
            return at;
        return std::nullopt;
    }

    // Hour and minute: the whole numbers between the colons; pieces that are none are passed over.
    std::vector<long long> numbers;
    for (const std::string_view piece : Text::pieces(trimmed, ":")) {
        if (const auto number = signedInteger(piece))
            numbers.push_back(*number);
    }
    if (numbers.size() != 2 || numbers[0] < 0 || numbers[0] > 23 || numbers[1] < 0 || numbers[1] > 59)
        return std::nullopt;
    const auto day = PanelFormatTime::todayAt(static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), now);
    if (!day.today)
        return std::nullopt;
    if (*day.today > now + soonest)
        return day.today;
    return day.dayAfter;
}

} // namespace quorvello
