#pragma once

#include "core/Json.h"

#include <optional>
#include <string>
#include <string_view>

// XML property lists (launch-agent definitions, application bundles' Info.plist) as JSON values: a dict is an
// object, an array an array, string, integer, real, true and false the JSON values of those types; a date and
// data are read as strings (the date's text, the data's base64 text).
namespace quorvello::PropertyList {

// The value of the document's one top-level element, or nothing when the text is not an XML property list or no
// property list can be read here (unavailable() says why). External entities and network access are never used.
std::optional<Json> parse(std::string_view xml);
// Why no property list can be read here: the XML parser (libxml2), or one of its functions, cannot be had. Nothing
// when they can.
std::optional<std::string> unavailable();
// The XML document for the value, tab-indented, keys in sorted order as the system writes them. Nothing when
// the value holds a null, which a property list cannot express.
std::optional<std::string> xml(const Json& value);

} // namespace quorvello::PropertyList
