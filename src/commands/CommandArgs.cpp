/*
 * Gives commands typed access to their JSON arguments. The constructor swaps anything but an
 * object for an empty one, and str, num and boolean all look their key up through value, which
 * points into the stored object, so the pointer must not outlive it. A missing key and an unusable
 * value both come back as nothing; only has tells them apart.
 */
#include "commands/CommandArgs.h"

#include "commands/SettingsSchema.h"
#include "core/Numbers.h"

#include <algorithm>
#include <cmath>

namespace quorvello {

CommandArgs::CommandArgs(Json args) : args_(args.is_object() ? std::move(args) : Json::object()) {}

bool CommandArgs::has(std::string_view key) const
{
    return args_.contains(key);
}

const Json* CommandArgs::value(std::string_view key) const
{
    auto found = args_.find(key);
    return found == args_.end() ? nullptr : &*found;
}

std::optional<std::string> CommandArgs::str(std::string_view key) const
{
    const Json* given = value(key);
    if (!given || !given->is_string())
        return std::nullopt;
    return given->get<std::string>();
}

std::optional<double> CommandArgs::num(std::string_view key, double max) const
{
    const Json* given = value(key);
    if (!given)
        return std::nullopt;
    std::optional<double> number;
    if (given->is_boolean())
        number = given->get<bool>() ? 1 : 0;
    else if (given->is_number())
        number = given->get<double>();
    else if (given->is_string())
        number = Numbers::parseDouble(given->get<std::string>());
    // With a max of 100, 250 becomes 100, while -3 gives nothing rather than 0.
    if (!number || !std::isfinite(*number) || *number < 0)
        return std::nullopt;
    // Minus zero is not below zero: adding zero makes it plain zero.
    return std::min(*number + 0.0, max);
}

std::optional<bool> CommandArgs::boolean(std::string_view key) const
{
    const Json* given = value(key);
    if (!given)
        return std::nullopt;
    // Numbers are settled here, before the settings' reader sees them: 2 and -1 give true, 0 gives
    // false and 0.5 gives nothing.
    if (given->is_number()) {
        const double number = given->get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number)
            return std::nullopt;
        return number != 0;
    }
    // Booleans and the on and off words read as the settings read them.
    return SettingsSchema::asBool(*given);
}

} // namespace quorvello
