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

std::optional<Json> parse(std::string_view text)
{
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
