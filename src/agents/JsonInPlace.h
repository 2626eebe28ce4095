#pragma once

#include "core/Json.h"

#include <optional>
#include <string>
#include <string_view>

// Changes a JSON text of another program's (Claude Code's settings, ~/.claude.json) so that it holds a new value,
// rewriting only what differs: every member and element whose value stays the same keeps its bytes (the text of its
// numbers, its escapes and spacing), members keep their order, a key written twice keeps both (the last is the one
// in force, as JSON readers take it, and the one edited), and the file keeps its line ends, its indentation and its
// last line as they were.
//
// A member that goes takes its comma and the white space before it along; a new member is added after the last one
// of its object, a new element where it stands in its array, each on a line of its own indented as its neighbours
// (or on their line, in a file written on one line, or inside the blanks of a "{ }"), with the file's line ends.
// White space between an item and its comma stays with the item. Taking such an addition away again gives the text
// back as it was.
namespace quorvello::JsonInPlace {

// The text holding `wanted`: edited in place as above; `wanted` written whole (pretty, two blanks) when the text is
// empty or blank. Nothing when the text is not JSON, or when the edited text would not read back as exactly
// `wanted`.
std::optional<std::string> edit(std::string_view text, const Json& wanted);

} // namespace quorvello::JsonInPlace
