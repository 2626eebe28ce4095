#pragma once

#include "core/Json.h"
#include "platform/ConfigEnums.h"
#include "platform/CustomAgent.h"
#include "platform/WatchedApp.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello {

// The person's settings, stored as config.json in the state folder under the field names as keys. A plain value:
// whoever changes a setting copies the engine's value, changes fields and hands the copy back.
struct Config {
    Mode mode = Mode::auto_;
    Preset preset = Preset::balanced;
    // Low Power Mode while the lid is closed; the person's own setting comes back when it opens.
    bool lowPowerWhileClosed = true;
    // In auto, let the Mac sleep once the work stops.
    bool sleepWhenDone = true;
    // In auto, sleep after an agent has been quiet this many minutes (1...240).
    int quietMinutes = 5;
    // Sleep when the battery reaches this percent (0...80); 0 never stops for the battery.
    int batteryFloor = 15;
    // With the lid shut: strictest rules when the Mac gets hot, sleep if it stays hot or gets critical.
    bool heatGuard = true;
    // Only stay awake while the charger covers the load.
    bool onlyOnPower = false;
    bool countClaudeApp = true;
    // Count apps that ask the system to stay awake (downloads, exports, builds) as work.
    bool countRequests = true;
    std::vector<WatchedApp> watchedApps;
    // Per-app override of the preset while the lid is closed, by bundle identifier.
    std::map<std::string, AppRule> appRules;
    std::vector<CustomAgent> customAgents;
    MenuBarText menuBarText = MenuBarText::none;
    bool notchIsland = false;
    bool showInDock = false;
    // The global hot key cycles the mode.
    bool hotkey = true;
    AppearanceChoice appearance = AppearanceChoice::system;
    // A notification when an agent that was busy goes idle.
    bool notifyDone = true;
    bool doneChime = false;
    std::string chimeSound = "Glass";
    // The ntfy topic of the phone alerts, at most 64 characters; empty turns them off.
    std::string ntfyTopic;
    // On: the screen turns fully off while the lid is closed; off: it stays on at zero brightness.
    bool lockOnClose = false;
    bool pauseSimulators = true;
    bool pauseBackgroundAudio = true;
    // Switch the built-in screen fully off while the lid is closed without sleeping it; ignored with lockOnClose.
    bool screenOffNoLock = false;
    bool shutDownSimulators = false;
    // Agent kind ids that are shown but never keep the Mac awake.
    std::vector<std::string> trackOnly;
    // The menu-bar icon's lid follows the real lid angle.
    bool liveLidIcon = true;
    // End of a timed stay-awake in mode on, in seconds since 1970.
    std::optional<double> alwaysUntil;
    // The mode to return to when a period in mode on ends: off or auto.
    std::optional<Mode> modeBeforeAlways;
    // With the lid shut and the Mac asleep, wake every this many minutes (one of WakePlan::checkInChoices).
    int checkInMinutes = 0;
    // A scheduled wake, in seconds since 1970.
    std::optional<double> wakeAt;
    // How long to stay awake after a scheduled wake (5...1440).
    int wakeForMinutes = 30;
    bool slowBuildsWhileClosed = false;
    bool pauseTimeMachine = false;
    // The person has set the hotspot joining to automatic; the advice to do so is no longer shown.
    bool hotspotAutomatic = false;

    bool operator==(const Config&) const = default;

    // Tolerant reading: a key that is missing keeps the value `lacking` holds (the defaults, unless a reader that
    // knows better gives other settings), one that is null or of the wrong type takes its default, numbers are pulled
    // into their range, and a list with one bad entry is empty. Nothing only when the value is no object.
    static std::optional<Config> fromJson(const Json& value, const Config& lacking);
    static std::optional<Config> fromJson(const Json& value) { return fromJson(value, Config()); }
    // The same from JSON text; nothing when the text is not JSON or not an object.
    static std::optional<Config> decode(std::string_view text);

    // Every field under its own name, the three optional ones only when set; nothing when a number is not
    // finite, which JSON cannot hold.
    std::optional<Json> toJson() const;
    // config.json's content: toJson() pretty-printed with the keys sorted.
    std::optional<std::string> encoded() const;

    // These settings with what `changed` changed from `base` laid over them, entry by entry: a single value by its
    // key, an app's rule by its bundle id, a list's entries by what names them (a watched app by its id, an agent of
    // one's own by its name, a word by itself): those `changed` added or changed take the place of the entry of that
    // name here or join at the end, those it dropped go wherever they are. A field these settings hold as `base` does
    // takes `changed`'s value whole, its order included.
    Config withChanges(const Config& base, const Config& changed) const;

    // config.json in the state folder.
    static std::filesystem::path file();
    // Keeps `text`, config.json's when it held no JSON object, as "config.broken-<unix seconds>.json" beside it, so
    // that writing over config.json loses nothing, and gives that name. Nothing when the copy could not be made
    // (another file of that name exists already: it is never overwritten).
    static std::optional<std::string> setAside(std::string_view text);
};

} // namespace quorvello
