/*
 * Turns a caller's word into a Mode or a Preset. Each parser passes its own word list to one
 * shared lookup, where several words may lead to the same value and an unlisted word gives
 * nothing.
 */
#include "commands/CommandCenter.h"

#include "core/Utf8.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

namespace quorvello {

namespace {

template <typename E>
using Vocabulary = std::initializer_list<std::pair<std::string_view, E>>;

template <typename E>
std::optional<E> lookUp(std::string_view text, Vocabulary<E> words)
{
    std::string word = Utf8::lowercased(text);
    // "Always On" matches "always_on", so list entries must be lower case with underscores.
    // Hyphens are not replaced: "always-on" finds nothing.
    std::replace(word.begin(), word.end(), ' ', '_');
    for (const auto& [each, value] : words)
        if (each == word)
            return value;
    return std::nullopt;
}

} // namespace

std::optional<Mode> CommandCenter::parseMode(std::string_view text)
{
    // The type is spelled out because it cannot be deduced from nested braces.
    return lookUp<Mode>(text, {
        {"off", Mode::off},
        {"auto", Mode::auto_},
        {"when_busy", Mode::auto_},
        {"busy", Mode::auto_},
        {"on", Mode::on},
        {"always", Mode::on},
        {"always_on", Mode::on},
    });
}

std::optional<Preset> CommandCenter::parsePreset(std::string_view text)
{
    return lookUp<Preset>(text, {
        {"longest", Preset::longest},
        {"battery", Preset::longest},
        {"longest_battery", Preset::longest},
        {"max_battery", Preset::longest},
        {"max", Preset::longest},
        {"balanced", Preset::balanced},
        {"speed", Preset::speed},
        {"full", Preset::speed},
        {"full_speed", Preset::speed},
    });
}

} // namespace quorvello
