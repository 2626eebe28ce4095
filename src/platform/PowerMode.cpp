/*
 * Finds the battery's power mode in the text that pmset prints. battery() runs the command and
 * passes on its output alone, and batterySetting() searches that text without touching the
 * machine, so output without a matching line ends as nothing.
 */
#include "platform/PowerMode.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "host/SystemPaths.h"
#include "platform/Shell.h"

#include <utility>

namespace quorvello::PowerMode {

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view line)
{
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::optional<PowerModeSetting> battery()
{
    return batterySetting(Shell::run(SystemPaths::pmset.resolved(), {"-g", "custom"}).out);
}

std::optional<PowerModeSetting> batterySetting(std::string_view listing)
{
    bool inBattery = false;
    while (!listing.empty()) {
        const auto end = listing.find('\n');
        const std::string_view line = trimmed(listing.substr(0, end));
        // A last line without a line end gives npos: the whole rest is then taken as the line and
        // removed, which ends the loop.
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);

        if (line.ends_with("Power:")) {
            // Each section heading decides anew, so a heading such as "AC Power:" after the
            // battery's section closes it.
            inBattery = line.starts_with("Battery");
            continue;
        }
        if (!inBattery)
            continue;
        const auto words = Text::pieces(line, blanks);
        if (words.size() < 2 || (words[0] != "powermode" && words[0] != "lowpowermode"))
            continue;
        const auto value = Numbers::parseInteger(words[1]);
        // A value that is no integer or does not fit an int does not end the search; the following
        // lines are still tried.
        if (value && std::in_range<int>(*value))
            return PowerModeSetting{std::string(words[0]), static_cast<int>(*value)};
    }
    return std::nullopt;
}

} // namespace quorvello::PowerMode
