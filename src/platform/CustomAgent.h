#pragma once

#include "core/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// A command-line agent the person added by its executable names.
struct CustomAgent {
    std::string name;
    // The process names that count as this agent.
    std::vector<std::string> executables;
    // The process-tree draw in watts above which the agent counts as busy; unset, the agent tracking's default.
    std::optional<double> idleWatts;

    bool operator==(const CustomAgent&) const = default;

    // Strict: "name" (text) and "executables" (array of texts) are required, "idleWatts" (number) is read when
    // present; nothing when anything is missing or of another type.
    static std::optional<CustomAgent> fromJson(const Json& value);
    // "idleWatts" only when set.
    Json toJson() const;
};

} // namespace quorvello
