/*
 * Gives a text to the TOML parser only after TomlScreen has found no hazard in it, turns parse
 * errors into empty results or messages, and judges an edit by comparing whole documents.
 */
#include "agents/TomlCheck.h"

#include "agents/TomlScreen.h"

namespace quorvello::TomlCheck {

std::optional<toml::table> parse(std::string_view text)
{
    if (TomlScreen::hazard(text))
        return std::nullopt;
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> problem(std::string_view text)
{
    if (auto hazard = TomlScreen::hazard(text))
        return hazard;
    try {
        (void)toml::parse(text);
        return std::nullopt;
    } catch (const toml::parse_error& error) {
        return std::string(error.description()) + ", line " + std::to_string(error.source().begin.line);
    }
}

bool keeps(std::string_view before, std::string_view after, const std::function<bool(toml::table&)>& change)
{
    auto expected = parse(before);
    if (!expected)
        return true;
    const auto edited = parse(after);
    // The order matters: `change` alters `expected` in place, so it must run before the
    // comparison.
    return edited && change(*expected) && *expected == *edited;
}

} // namespace quorvello::TomlCheck
