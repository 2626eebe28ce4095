#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

using Json = nlohmann::json;

// The two written forms of JSON. Keys come out sorted; text that is not valid UTF-8 is replaced, never thrown.
namespace JsonText {

// Indented by two blanks, one key per line.
std::string pretty(const Json& value);
// One line without added white space.
std::string compact(const Json& value);
// The parsed document, or nothing when the text is not JSON.
std::optional<Json> parse(std::string_view text);
// Whether the value holds a number that is infinite or not a number anywhere inside it.
bool hasNonFinite(const Json& value);

} // namespace JsonText

} // namespace quorvello
