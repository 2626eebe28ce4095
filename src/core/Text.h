#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::Text {

// The texts one after another with `separator` between them; "" for none.
std::string joined(std::span<const std::string> texts, std::string_view separator);
// The pieces of the text between any of the separator characters, empty pieces left out: "a  b\tc" split at
// " \t" gives a, b and c.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separators);
// The text split at every line feed, which no piece keeps; a text ending in a line feed gives a last empty line,
// so joining the pieces with line feeds gives the text back.
std::vector<std::string_view> lines(std::string_view text);
// The last component of a path, trailing slashes aside: "Slack.app" of "/Applications/Slack.app/"; the text itself
// when it has no slash.
std::string_view lastPathComponent(std::string_view path);
// The text without the blanks, tabs and line ends at either end.
std::string_view trimmed(std::string_view text);

// The text as one word for /bin/sh: between single quotes, each single quote inside written as '\'' (quote,
// backslash, quote, quote).
std::string shellQuoted(std::string_view text);
// The text as it is when /bin/sh reads it as one word unchanged (ASCII letters, digits and "/._+-" only, and not
// empty), else shellQuoted.
std::string shellWord(std::string_view text);

} // namespace quorvello::Text
