#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the TOML parser in use (toml++ 3.3.0) must never be given. Asked whether a character that is not ASCII is
// white space, it reaches code that it marks as unreachable (undefined behaviour); it asks that of every character
// outside strings and comments, and, in a multi-line basic string, of the character after a backslash and of the
// first one after the white space that a line-ending backslash trims. A table header whose first character after
// its brackets and blanks starts no key (a control character, a line end) breaks an assumption it relies on.
//
// Only such a string can be TOML, and only rarely: a line-ending backslash followed, on a later line, by a letter
// that is not ASCII. The check takes every such text as one it cannot read.
namespace quorvello::TomlScreen {

// Why the parser may not be given the text, with the line; nothing when it may.
std::optional<std::string> hazard(std::string_view text);

} // namespace quorvello::TomlScreen
