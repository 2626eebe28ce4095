/*
 * Converts an agent between its settings entry and JSON, rejecting an entry as a whole rather than
 * filling in defaults.
 */
#include "platform/CustomAgent.h"

#include "core/JsonRead.h"

namespace quorvello {

std::optional<CustomAgent> CustomAgent::fromJson(const Json& value)
{
    auto name = JsonRead::requiredMember(value, "name", JsonRead::text);
    auto executables = JsonRead::requiredMember(value, "executables", JsonRead::texts);
    if (!name || !executables)
        return std::nullopt;
    CustomAgent agent{std::move(*name), std::move(*executables), std::nullopt};
    if (!JsonRead::optionalMember(value, "idleWatts", agent.idleWatts, JsonRead::number))
        return std::nullopt;
    return agent;
}

Json CustomAgent::toJson() const
{
    Json object = {{"name", name}, {"executables", executables}};
    // Left out when unset, so that reading the object back gives an unset value again and not a
    // number.
    if (idleWatts)
        object["idleWatts"] = *idleWatts;
    return object;
}

} // namespace quorvello
