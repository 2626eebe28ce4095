/*
 * Converts a watch-list entry to and from JSON and hashes it, so that it can be a key in unordered
 * containers.
 */
#include "platform/WatchedApp.h"

#include "core/Hash.h"
#include "core/JsonRead.h"

namespace quorvello {

std::optional<WatchedApp> WatchedApp::fromJson(const Json& value)
{
    auto id = JsonRead::requiredMember(value, "id", JsonRead::text);
    auto name = JsonRead::requiredMember(value, "name", JsonRead::text);
    if (!id || !name)
        return std::nullopt;
    return WatchedApp{std::move(*id), std::move(*name)};
}

Json WatchedApp::toJson() const
{
    return {{"id", id}, {"name", name}};
}

} // namespace quorvello

std::size_t std::hash<quorvello::WatchedApp>::operator()(const quorvello::WatchedApp& app) const noexcept
{
    // Equality compares both fields, and equal apps must hash alike: hash a new field only if
    // equality compares it too.
    std::size_t seed = 0;
    quorvello::Hash::combine(seed, app.id);
    quorvello::Hash::combine(seed, app.name);
    return seed;
}
