#pragma once

#include "platform/ConfigEnums.h"

#include <optional>
#include <string_view>

namespace quorvello {

// Serves every outside caller through one command table.
class CommandCenter {
public:
    // The words of the command vocabulary. Both lowercase the text and turn every blank into "_" (nothing is
    // trimmed) before they look it up; any other word gives nothing.
    // off | auto, when_busy, busy | on, always, always_on
    static std::optional<Mode> parseMode(std::string_view text);
    // longest, battery, longest_battery, max_battery, max | balanced | speed, full, full_speed
    static std::optional<Preset> parsePreset(std::string_view text);
};

} // namespace quorvello
