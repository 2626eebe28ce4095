#pragma once

#include "core/IsoTime.h"
#include "core/Json.h"

#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Typed reads of parsed JSON values that say nothing instead of throwing when a value has another type.
namespace quorvello::JsonRead {

// The member of an object, or nothing when the value is no object or the member is missing or null.
inline const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// The member of an object, null included: nothing when the value is no object or the member is missing.
inline const Json* anyMember(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The member read with `read`: nothing when it is missing, null or does not read.
template <typename Read>
auto requiredMember(const Json& object, std::string_view key, Read read) -> decltype(read(object))
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    return read(*value);
}

// Reads a member that may be left out into `field` (unset when it is missing or null): false when it is there but
// does not read.
template <typename T, typename Read>
bool optionalMember(const Json& object, std::string_view key, std::optional<T>& field, Read read)
{
    const Json* value = member(object, key);
    field.reset();
    if (!value)
        return true;
    field = read(*value);
    return field.has_value();
}

// true or false only: a number or a text is no Bool.
inline std::optional<bool> boolean(const Json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

// Any number.
inline std::optional<double> number(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// A number with a whole value (7 and 7.0, not 7.5) that `Int` can hold.
template <std::integral Int>
std::optional<Int> whole(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return std::in_range<Int>(n) ? std::optional<Int>(static_cast<Int>(n)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return std::in_range<Int>(n) ? std::optional<Int>(static_cast<Int>(n)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double n = value.get<double>();
        // Both limits are exact in a double: the lowest value of Int, and its highest value plus one.
        const double low = static_cast<double>(std::numeric_limits<Int>::min());
        const double pastHigh = std::ldexp(1.0, std::numeric_limits<Int>::digits);
        if (std::isfinite(n) && std::trunc(n) == n && n >= low && n < pastHigh)
            return static_cast<Int>(n);
    }
    return std::nullopt;
}

inline std::optional<std::string> text(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// A date written as ISO-8601 text in whole seconds (IsoTime); a fraction of a second or any other form does not read.
inline std::optional<Time> date(const Json& value)
{
    const auto written = text(value);
    return written ? IsoTime::parse(*written) : std::nullopt;
}

// An array read entry by entry: nothing as soon as one entry does not read.
template <typename Read>
auto list(const Json& value, Read read) -> std::optional<std::vector<typename decltype(read(value))::value_type>>
{
    using Entry = typename decltype(read(value))::value_type;
    if (!value.is_array())
        return std::nullopt;
    std::vector<Entry> entries;
    entries.reserve(value.size());
    for (const Json& item : value) {
        auto entry = read(item);
        if (!entry)
            return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// An array of texts only.
inline std::optional<std::vector<std::string>> texts(const Json& value)
{
    return list(value, text);
}

// An object whose members are all texts, by their keys.
inline std::optional<std::map<std::string, std::string>> textMembers(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::map<std::string, std::string> members;
    for (const auto& [key, member] : value.items()) {
        if (!member.is_string())
            return std::nullopt;
        members.emplace(key, member.get<std::string>());
    }
    return members;
}

} // namespace quorvello::JsonRead
