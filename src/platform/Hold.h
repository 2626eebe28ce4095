#pragma once

#include "core/Clock.h"
#include "core/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// An explicit request to keep the Mac awake: for a reason, for a time, while a process lives, or until released.
struct Hold {
    // Eight lowercase hexadecimal digits, unique among the current holds.
    std::string id;
    // Why the Mac is kept awake, as shown.
    std::string reason;
    // When the hold ends by itself; unset, it lasts until released.
    std::optional<Time> until;
    // The hold also ends when this process is gone.
    std::optional<std::int32_t> pid;
    Time created;
    // The client that made the hold; only that owner's holds are released on its behalf.
    std::optional<std::int32_t> owner;
    // The start time of `pid` in microseconds since 1970: a process with the same pid that started at another
    // time is not the same process.
    std::optional<std::uint64_t> pidStart;

    bool operator==(const Hold&) const = default;

    // Strict: "id", "reason" and "created" are required, the others read when present; dates as ISO-8601 text.
    // Nothing when a required key is missing or any value has the wrong type.
    static std::optional<Hold> fromJson(const Json& value);
    // Every set field under its own name, dates as ISO-8601 text in whole seconds.
    Json toJson() const;
    // Holds as a JSON array, each as toJson() writes it; read back only when every entry reads.
    static Json listJson(const std::vector<Hold>& holds);
    static std::optional<std::vector<Hold>> listFromJson(const Json& value);

    // When the system last booted, in whole seconds; the distant past when that cannot be read, so that no hold
    // looks older than the boot. Read once per process.
    static Time bootTime();
};

} // namespace quorvello
