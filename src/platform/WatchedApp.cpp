#include "platform/WatchedApp.h"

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
