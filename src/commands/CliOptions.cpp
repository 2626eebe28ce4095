#include "commands/CliOptions.h"

#include "core/Numbers.h"
#include "core/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvello::CLI {

namespace {

constexpr double sevenDaysInMinutes = 10'080;

// The sum of the groups, or nothing when a character is not allowed or a unit has no number before it.
std::optional<double> sumOfGroups(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string buffer;
    double total = 0;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Numerals of every script count as number characters, although only ASCII digits read as a number.
        if (c == '.' || Utf8::isNumeric(c)) {
            buffer.append(text.substr(start, i - start));
            continue;
        }
        const UChar32 unit = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        if (unit != 'h' && unit != 'm' && unit != 's')
            return std::nullopt;
        const auto value = Numbers::parseDouble(buffer);
        if (!value)
            return std::nullopt;
        total += unit == 'h' ? *value * 60 : unit == 'm' ? *value : *value / 60;
        buffer.clear();
    }
    // A trailing number without a unit is minutes; a trailing group that does not read (1.2.3) is left out.
    if (const auto value = Numbers::parseDouble(buffer))
        total += *value;
    return total;
}

} // namespace

std::optional<std::string_view> flag(std::string_view name, std::span<const std::string> words)
{
    const auto found = std::find(words.begin(), words.end(), name);
    if (found == words.end() || found + 1 == words.end())
        return std::nullopt;
    return *(found + 1);
}

std::optional<double> parseDuration(std::string_view text)
{
    auto minutes = Numbers::parseDouble(text);
    if (!minutes)
        minutes = sumOfGroups(text);
    if (!minutes || !std::isfinite(*minutes) || *minutes <= 0)
        return std::nullopt;
    return std::min(*minutes, sevenDaysInMinutes);
}

} // namespace quorvello::CLI
