#pragma once

#include "core/Json.h"

#include <map>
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
// back as it was (an object or array that was empty, with the text reported below).
//
// What no edit back could write as it was is reported with its text: a value written anew in place of one of another
// kind or of a number, a text, true, false or null; an empty object or array that gets items; an object or array
// that loses one. Given those texts, an edit that changes a value at one of those places to exactly what its text
// reads as writes that text, so that an edit and its edit back give every byte back.
namespace quorvello::JsonInPlace {

// Texts of values by their places, as JSON pointers ("" the top-level value, "/hooks/Stop", "/list/0"). At "", a
// blank text stands for the empty object.
using Texts = std::map<std::string, std::string>;

struct Edited {
    std::string text;
    // The texts, as the text before held them, of the values that an edit back could not write as they were (above),
    // by their places in the text before. A blank text that gets members is kept whole.
    Texts replaced;
};

// The text holding `wanted`: edited in place as above, with the texts of `spelled` where values change to what they
// read as (places in `wanted`); `wanted` written whole (pretty, two blanks) when the text is empty or blank and gets
// members, and the blank text of "" when the text is emptied. Nothing when the text is not JSON, or when the edited
// text would not read back as exactly `wanted`.
std::optional<Edited> edit(std::string_view text, const Json& wanted, const Texts& spelled = {});

} // namespace quorvello::JsonInPlace
