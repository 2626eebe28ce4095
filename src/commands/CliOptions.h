#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The options that verbs read among their words. Options stay in the word list: a verb reads its positional words
// by position, whatever they hold.
namespace quorvello::CLI {

// The word after the first word equal to `name`, whatever it holds (even "--json"); nothing when no word equals
// `name` or that word is the last.
std::optional<std::string_view> flag(std::string_view name, std::span<const std::string> words);

// A duration in minutes, fraction kept: a plain number of minutes ("90", "1e3"), or groups of a number and the
// unit h, m or s in either case ("1h30m", "5400s", "2H"), a last group without a unit counting as minutes
// ("1h30"). Nothing unless it comes to more than zero; more than seven days gives seven days.
std::optional<double> parseDuration(std::string_view text);

} // namespace quorvello::CLI
