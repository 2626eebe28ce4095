/*
 * Turns numbers into text and back without regard to the process locale: std::to_chars and
 * std::from_chars ignore it, and the floating-point parser passes strtod_l a "C" locale of its
 * own. Writers format into stack buffers, and those for fixed notation fall back to the shortest
 * form when the buffer is too small. Parsers accept a text only if the conversion stops exactly at
 * its end.
 */
#include "core/Numbers.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace quorvello::Numbers {

std::string shortest(double value)
{
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

std::string shortestFloat(float value)
{
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

std::string plain(double value)
{
    // Room for the extremes: the largest double has 309 digits before the point, the smallest
    // needs about 326 characters.
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc())
        return shortest(value);
    return std::string(text, end);
}

std::string fixed(double value, int decimals)
{
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // Reached with many decimals: 1e308 already takes 309 digits, so 100 decimals overflow the
    // buffer.
    if (ec != std::errc())
        return shortest(value);
    return std::string(text, end);
}

std::string integer(long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters.
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

double rounded(double value, double steps)
{
    // 2.25 in tenths: 22.5 rounds to 23, giving 2.3.
    return std::round(value * steps) / steps;
}

std::optional<long long> parseInteger(std::string_view text)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" converts without error but stops at the x, so the end is checked too.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<unsigned long long> parseUnsigned(std::string_view text)
{
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text)
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l would skip leading white space, so it is refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // The copy supplies the terminating NUL that a string_view may lack.
    const std::string whole(text);
    char* end = nullptr;
    const double value = ::strtod_l(whole.c_str(), &end, c);
    if (end != whole.c_str() + whole.size())
        return std::nullopt;
    return value;
}

} // namespace quorvello::Numbers
