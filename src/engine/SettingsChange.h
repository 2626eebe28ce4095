#pragma once

#include "platform/Config.h"

#include <optional>

namespace quorvello {

// What a change of the settings brings about beyond storing them: the safety record, the agents sampled again, and
// a running lid-closed session brought in line with the new screen handling and savings.
struct SettingsChange {
    // The engine's state that the lid-closed work depends on.
    struct Session {
        bool lidClosed = false;
        bool holding = false;
        bool passive = false;
        bool powerTestRunning = false;
    };

    // The heat guard, the battery floor or only-on-power changed.
    bool safety = false;
    // The watched apps, the custom agents or the counting of sleep requests changed.
    bool watchLists = false;
    // A held lid-closed session switches between locking on close and a screen kept awake and dark.
    bool screenHandling = false;
    // A held lid-closed session without locking on close switches its screen off (true) or back on (false).
    std::optional<bool> screenOff = std::nullopt;
    // A held lid-closed session applies its savings again, unless a power test runs.
    bool closedSavings = false;

    static SettingsChange between(const Config& before, const Config& after, const Session& session);
    bool operator==(const SettingsChange&) const = default;
};

} // namespace quorvello
