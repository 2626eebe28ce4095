#pragma once

#include "core/Json.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quorvello {

// An app or tool on the person's watch list: while it is busy, the Mac stays awake.
struct WatchedApp {
    // The path of the app's bundle (ending in ".app"), or a bare executable name for a tool that is no app.
    std::string id;
    std::string name;

    bool operator==(const WatchedApp&) const = default;

    // The object {"id", "name"}, both texts and both required; nothing otherwise.
    static std::optional<WatchedApp> fromJson(const Json& value);
    Json toJson() const;
};

} // namespace quorvello

template <>
struct std::hash<quorvello::WatchedApp> {
    std::size_t operator()(const quorvello::WatchedApp& app) const noexcept;
};
