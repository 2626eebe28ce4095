#pragma once

#include <toml++/toml.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The check of every edit that Quorvello makes to a TOML file of another tool. The edits are made line by line,
// keeping every other line as it was; this parses the text before and after the edit with a real TOML parser and
// compares what the two documents hold, so a line misread by the line editor cannot slip a broken or changed file
// past it.
namespace quorvello::TomlCheck {

// The document the text holds, or nothing when it is not TOML. A text that the parser cannot be given safely
// (TomlScreen) counts as no TOML and never reaches it.
std::optional<toml::table> parse(std::string_view text);
// Why the text is not TOML, as the parser or the screen says it, with the line; nothing when it is TOML.
std::optional<std::string> problem(std::string_view text);

// Whether an edit from `before` to `after` changed exactly what `change` says. When `before` is not TOML there is
// nothing to compare, and the edit passes. Otherwise `after` must be TOML and hold `before`'s document as `change`
// leaves it; `change` gives false when it cannot say what the document should become (the edit then fails).
bool keeps(std::string_view before, std::string_view after, const std::function<bool(toml::table&)>& change);

} // namespace quorvello::TomlCheck
