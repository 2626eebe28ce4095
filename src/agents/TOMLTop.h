#pragma once

#include <optional>
#include <string>
#include <string_view>

// Edits the top-level keys of a TOML text line by line (Codex's config.toml), leaving every other line exactly as
// it was: comments, blank lines, spacing, quoting and tables. It reads only what it needs to: top-level key lines,
// and enough of strings, comments, multi-line strings and multi-line arrays to step over them.
//
// Lines are split at line feeds only, so a carriage return stays at the end of its line; characters are
// user-perceived characters (a quote carrying a combining mark is no quote). A key is the text before the equals
// sign, trimmed of blanks, tabs and Unicode's spaces, with one pair of enclosing quotes removed; keys compare
// exactly, case included, and a dotted key is one key with dots in it.
//
// Refusals are SetupError, naming "~/.codex/config.toml" wherever the file really is.
namespace quorvello::TOMLTop {

// Refuses a text in which "approval_policy" or "sandbox_mode" is a top-level key more than once (the first of the
// two in that order is named).
void check(std::string_view text);

// The whole line of the first top-level entry of the key, as it is in the text (indentation, trailing comment and
// carriage return included), or nothing.
std::optional<std::string> line(std::string_view text, std::string_view key);

// The text with the first top-level line of the key replaced by `newLine`, or removed when there is no new line. A
// key the text lacks gets the new line as the very first line (without one, nothing changes). `newLine` is a whole
// line written by the caller, key and value, taken as it is.
//
// The edit is refused unless the key is then a top-level key exactly once (none, for a removal), and, when the
// text is TOML, unless the result is TOML holding what the text held but for that key: the new line's value, or
// nothing.
std::string set(std::string_view text, std::string_view key, const std::optional<std::string>& newLine);

// The line without its strings and its comment: what lies outside quotes before a "#".
std::string stripStrings(std::string_view line);

} // namespace quorvello::TOMLTop
