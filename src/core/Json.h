#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvello {

using Json = nlohmann::json;

// The two written forms of JSON. Keys come out sorted; text that is not valid UTF-8 is replaced, never thrown.
namespace JsonText {

// Indented by two blanks, one key per line.
std::string pretty(const Json& value);
// One line without added white space.
std::string compact(const Json& value);
// The deepest nesting of arrays and objects that parse() takes. Copying, comparing and writing a value recurse
// once per level, so a document nested far deeper (a request of 80,000 nested objects) would exhaust the stack.
inline constexpr int deepestNesting = 64;
// The parsed document, or nothing when the text is not JSON (a NUL byte anywhere included) or nests arrays and
// objects deeper than deepestNesting.
std::optional<Json> parse(std::string_view text);
// Whether the value holds a number that is infinite or not a number anywhere inside it.
bool hasNonFinite(const Json& value);

} // namespace JsonText

// A member of a JSON object when it has the wanted type; nothing when the value is not an object, lacks the key or
// holds another type. Integers must be integer numbers in the type's range; `double` takes any number.
template <typename T>
std::optional<T> jsonMember(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean())
            return it->template get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string())
            return it->template get<std::string>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (it->is_number())
            return it->template get<T>();
    } else if constexpr (std::is_integral_v<T>) {
        if (it->is_number_unsigned()) {
            auto value = it->template get<unsigned long long>();
            if (std::in_range<T>(value))
                return static_cast<T>(value);
        } else if (it->is_number_integer()) {
            auto value = it->template get<long long>();
            if (std::in_range<T>(value))
                return static_cast<T>(value);
        }
    }
    return std::nullopt;
}

} // namespace quorvello
