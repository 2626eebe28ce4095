#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/Registration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvello {

// A camera notch at the top of a display: the height of the top safe area and the widths of the menu bar's areas
// left and right of it, in points.
struct DisplayNotch {
    double inset = 0;
    double left = 0;
    double right = 0;

    bool operator==(const DisplayNotch&) const = default;
};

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
    // The notch of each online display, in the same order; empty when the list cannot be had.
    virtual std::vector<std::optional<DisplayNotch>> notches() = 0;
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
    // `onChange` runs on the loop's thread when a display is attached, detached or switched, or changes its notch or
    // brightness, while the registration lives; nothing when that cannot be watched.
    virtual std::unique_ptr<Registration> watchDisplays(Loop& loop, std::function<void()> onChange) = 0;
};

} // namespace quorvello
