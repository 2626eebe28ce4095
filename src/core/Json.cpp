#include "core/Json.h"

#include <cmath>

namespace quorvello::JsonText {

std::string pretty(const Json& value)
{
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string compact(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Whether the brackets outside strings nest deeper than deepestNesting; looked at before parsing, so that a deep
// document is refused before anything is built of it. Text that is no JSON may be miscounted: parsing refuses it.
bool nestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepestNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parse(std::string_view text)
{
    // No JSON text holds a NUL byte, and the parser would take one for the end of the text.
    if (text.find('\0') != std::string_view::npos || nestsTooDeep(text))
        return std::nullopt;
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool hasNonFinite(const Json& value)
{
    if (value.is_number_float())
        return !std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& item : value)
            if (hasNonFinite(item))
                return true;
    return false;
}

} // namespace quorvello::JsonText
