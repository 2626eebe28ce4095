#pragma once

#include "core/Json.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvello {

struct ListedDisplay {
    std::uint32_t id = 0;
    bool builtIn = false;

    bool operator==(const ListedDisplay&) const = default;
};

// The window system's displays, their power and brightness, and the login session.
class DisplayConfiguration {
public:
    // The display configuration's results.
    static constexpr int success = 0;
    static constexpr int failure = 1000;
    // The display id is not that of an online display.
    static constexpr int illegalArgument = 1001;
    static constexpr int notImplemented = 1006;

    virtual ~DisplayConfiguration() = default;

    // The online displays, switched on or off; nothing when the list cannot be had.
    virtual std::optional<std::vector<ListedDisplay>> onlineDisplays() = 0;
    // The screens the window system shows on: the online displays that are switched on.
    virtual std::vector<ListedDisplay> screens() = 0;

    // The function that switches a display on and off exists (it is private and may be missing).
    virtual bool canSwitchDisplays() = 0;
    // Switches the display on or off for the login session, in one display configuration: `success`, or the
    // configuration's error (`notImplemented` while the function is missing).
    virtual int switchDisplay(std::uint32_t id, bool on) = 0;
    // The display's brightness, 0.0 to 1.0; nothing when the function that reads it is missing or fails.
    virtual std::optional<float> brightness(std::uint32_t id) = 0;
    // Sets the display's brightness: the result of the function that sets it (0 on success), nothing while that
    // function is missing.
    virtual std::optional<int> setBrightness(std::uint32_t id, float value) = 0;
    // The login session's dictionary, in the platform's keys; nothing when there is none.
    virtual std::optional<Json> currentSession() = 0;
};

} // namespace quorvello
