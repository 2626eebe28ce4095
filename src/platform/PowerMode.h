#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// The battery's power-mode setting as the power manager lists it.
struct PowerModeSetting {
    // "powermode" (0, 1 or 2) or "lowpowermode" (0 or 1), whichever the machine lists; 1 is Low Power Mode with
    // either.
    std::string key;
    int value = 0;

    bool operator==(const PowerModeSetting&) const = default;
};

namespace PowerMode {

// The battery's setting, from `pmset -g custom`; nothing when it cannot be found.
std::optional<PowerModeSetting> battery();
// The first "powermode" or "lowpowermode" line with a whole number in the "Battery Power:" section of a
// `pmset -g custom` listing.
std::optional<PowerModeSetting> batterySetting(std::string_view listing);

} // namespace PowerMode

} // namespace quorvello
