/*
 * Builds the table of settings that commands can read and change, one SettingSpec for each key.
 * rows() puts the table together, partly from functions that spell out their own checks and partly
 * from shared makers for plain switches and stored words; all() keeps the one finished copy. A
 * setter written out here takes a JSON value, reads it as a text, number or Bool, and writes to
 * the given Config only after its checks pass, so a refused value leaves the record as it was. The
 * three safety settings can be moved only towards the stricter side, and the phone topic can only
 * be cleared. Nothing here saves the Config: that is left to the caller.
 */
#include "commands/SettingsSchema.h"

#include "commands/CommandCenter.h"
#include "core/JsonRead.h"
#include "core/KeyNames.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "platform/NtfyServer.h"
#include "platform/WakePlan.h"

#include <algorithm>

namespace quorvello::SettingsSchema {

namespace {

using Problem = std::optional<std::string>;

// The headings double as the category value of each row, so rows share a heading by using the same
// constant. Rewording one changes it for its whole group.
const char* const stayAwake = "When to stay awake";
const char* const lidClosed = "While the lid is closed";
const char* const asleep = "While asleep";
const char* const safety = "Safety";
const char* const notifications = "Notifications";
const char* const appearance = "Appearance";

// Completes the caller's "<key> needs <phrase>", so it has to read on from "needs": "heat_guard
// needs to be turned off in Quorvello's Settings (...)". Shared by the two safety switches that
// refuse to be turned off.
const char* const onlyTurnedOnHere = "to be turned off in Quorvello's Settings (it can only be turned on from here)";

// The stored words of an enumeration, in declaration order.
template <typename E>
std::vector<std::string> storedWords()
{
    // Taken from the enumeration's own table, so a word added there shows up in the allowed values
    // without a change here.
    std::vector<std::string> words;
    for (const auto& [value, word] : StoredWords<E>::all)
        words.emplace_back(word);
    return words;
}

// Besides the mode itself, the setter keeps two companion fields in step: alwaysUntil, the end of
// a timed period, and modeBeforeAlways, the mode held before "on". For example, auto to on stores
// auto as the mode before and clears the end; on again changes neither; then off clears both.
SettingSpec mode()
{
    // The values fill SettingSpec by position: key, type, allowed, category, description, note,
    // getter, setter. A field added to or moved in that struct has to be followed in each row
    // written this way.
    return {
        "mode",
        "enum",
        std::vector<std::string>{"auto", "on", "off"},
        stayAwake,
        "auto (shown as When Busy): awake only while an agent or watched app is working. on (Always): awake until "
        "turned off. off: normal sleep (explicit holds still work).",
        std::nullopt,
        [](const Config& config) { return Json(storedWord(config.mode)); },
        [](Config& config, const Json& value) -> Problem {
            // A value that yields no text and a text that parseMode does not know both end in the
            // same refusal.
            auto text = JsonRead::text(value);
            auto mode = text ? CommandCenter::parseMode(*text) : std::nullopt;
            if (!mode)
                return "auto, on or off";
            // Leaving "on", or choosing auto or off again, ends any timed period, so neither its
            // end nor the mode to go back to may stay behind.
            if (*mode != Mode::on) {
                config.alwaysUntil.reset();
                config.modeBeforeAlways.reset();
            } else if (config.mode != Mode::on) {
                // A timed period that is already running keeps its end.
                config.modeBeforeAlways = config.mode;
                // A fresh "on" from here has no end, so an end left in the record must not cut it
                // short.
                config.alwaysUntil.reset();
            }
            // Has to come last: the branches above compare with the old mode and store it as
            // modeBeforeAlways. Assigned earlier, "on" would look as if it were already running
            // and the mode before it would be lost.
            config.mode = *mode;
            return std::nullopt;
        },
    };
}

// Both directions go through word functions rather than the enumeration's stored words: presetWord
// for reading, parsePreset for writing. The allowed list and the refusal phrase are written by
// hand, so a new preset needs both of them changed too.
SettingSpec preset()
{
    return {
        "preset",
        "enum",
        std::vector<std::string>{"max_battery", "balanced", "full_speed"},
        lidClosed,
        "What happens to other apps with the lid shut. max_battery: pause them (music, calls and services agents use "
        "keep going). balanced: slow them to efficiency cores. full_speed: leave them.",
        std::nullopt,
        [](const Config& config) { return Json(presetWord(config.preset)); },
        [](Config& config, const Json& value) -> Problem {
            auto text = JsonRead::text(value);
            auto preset = text ? CommandCenter::parsePreset(*text) : std::nullopt;
            if (!preset)
                return "max_battery, balanced or full_speed";
            config.preset = *preset;
            return std::nullopt;
        },
    };
}

// Offered as an "enum" although the stored value is a number: the choices are listed as texts,
// while the getter gives the integer.
SettingSpec checkInMinutes()
{
    // The list shown and the check in the setter both come from WakePlan::checkInChoices, so they
    // cannot drift apart. The refusal phrase is fixed text and has to be kept in line with that
    // list by hand.
    std::vector<std::string> choices;
    for (int minutes : WakePlan::checkInChoices)
        choices.push_back(Numbers::integer(minutes));
    return {
        "check_in_minutes",
        "enum",
        std::move(choices),
        asleep,
        "With the lid shut and the Mac asleep, wake it every this many minutes for about 25 seconds to pick up a wake "
        "sent from the phone, then sleep again. 0 = off. Costs a little battery per check-in; a fully shut-down Mac "
        "can't be woken.",
        std::nullopt,
        [](const Config& config) { return Json(config.checkInMinutes); },
        [](Config& config, const Json& value) -> Problem {
            auto minutes = asInt(value);
            const auto& choices = WakePlan::checkInChoices;
            // Only an exact choice passes: a number between two choices is refused, not rounded to
            // the nearer one.
            if (!minutes || std::find(choices.begin(), choices.end(), *minutes) == choices.end())
                return "0, 15, 30 or 60";
            config.checkInMinutes = *minutes;
            return std::nullopt;
        },
    };
}

// A one-way setting: the new floor must be at least the current one. Giving the current value
// again succeeds and changes nothing.
SettingSpec batteryFloor()
{
    return {
        "battery_floor",
        "int",
        std::vector<std::string>{"0-80"},
        safety,
        "Sleep when the battery reaches this percent (0 = never stop for battery).",
        "Can only be raised from commands; lowering it is the person's call in Quorvello's Settings.",
        [](const Config& config) { return Json(config.batteryFloor); },
        [](Config& config, const Json& value) -> Problem {
            auto percent = asInt(value);
            if (!percent)
                return "a number 0-80";
            // Clamped before it is compared, so the comparison sees the value that would be
            // stored. With a floor of 20, 95 becomes 80 and is accepted, while -5 becomes 0 and is
            // refused as a lowering.
            const int floor = std::clamp(*percent, 0, 80);
            if (floor < config.batteryFloor)
                return "to be lowered in Quorvello itself (it can only be raised from here)";
            config.batteryFloor = floor;
            return std::nullopt;
        },
    };
}

SettingSpec heatGuard()
{
    return {
        "heat_guard",
        "bool",
        std::vector<std::string>{"on", "off"},
        safety,
        "With the lid shut: strictest rules when the Mac gets hot, sleep if it stays hot for 5 minutes or gets "
        "critical.",
        "Can only be turned on from commands.",
        [](const Config& config) { return Json(config.heatGuard); },
        [](Config& config, const Json& value) -> Problem {
            auto on = asBool(value);
            if (!on)
                return "on or off";
            // Off is refused even while the guard is off already.
            if (!*on)
                return onlyTurnedOnHere;
            // Only "on" gets this far, hence the plain true.
            config.heatGuard = true;
            return std::nullopt;
        },
    };
}

SettingSpec onlyOnPower()
{
    return {
        "only_on_power",
        "bool",
        std::vector<std::string>{"on", "off"},
        safety,
        "Only stay awake while the charger is covering the load.",
        "Can only be turned on from commands.",
        [](const Config& config) { return Json(config.onlyOnPower); },
        [](Config& config, const Json& value) -> Problem {
            auto on = asBool(value);
            if (!on)
                return "on or off";
            // Off is refused only when it would change something. If the setting is off already,
            // off counts as success, unlike heat_guard, which refuses it either way.
            if (!*on && config.onlyOnPower)
                return onlyTurnedOnHere;
            config.onlyOnPower = *on;
            return std::nullopt;
        },
    };
}

// A number outside the range is not an error here: it is moved to the nearest end, so 0 is stored
// as 1 and 500 as 240. Only a value that asInt cannot read is refused.
SettingSpec quietMinutes()
{
    return {
        "quiet_minutes",
        "int",
        std::vector<std::string>{"1-240"},
        stayAwake,
        "In auto mode, sleep after an agent has been quiet this many minutes.",
        std::nullopt,
        [](const Config& config) { return Json(config.quietMinutes); },
        [](Config& config, const Json& value) -> Problem {
            auto minutes = asInt(value);
            if (!minutes)
                return "a number 1-240";
            config.quietMinutes = std::clamp(*minutes, 1, 240);
            return std::nullopt;
        },
    };
}

SettingSpec ntfyTopic()
{
    return {
        "ntfy_topic",
        "string",
        std::nullopt,
        notifications,
        std::string(NtfyServer::publicHost) + " topic for phone alerts when work goes idle; empty turns them off.",
        std::nullopt,
        [](const Config& config) { return Json(config.ntfyTopic); },
        [](Config& config, const Json& value) -> Problem {
            // Only clearing is allowed here: a number or a Bool is never empty.
            auto text = JsonRead::text(value);
            // Empty text and text made of spaces and tabs alone count as clearing. Any other
            // character, a line break included, is refused.
            if (!text || text->find_first_not_of(" \t") != std::string::npos)
                return "to be set in Quorvello's Settings (commands can only turn it off)";
            config.ntfyTopic.clear();
            return std::nullopt;
        },
    };
}

// A setting stored as one of the words of an enumeration, matched exactly.
template <typename E>
SettingSpec storedWordSetting(std::string key, std::string category, std::string description, E Config::*field,
                              std::string problem)
{
    // Both functions capture the member pointer, and the setter its own copy of the phrase,
    // because they outlive this call inside the table. E follows from the field, so the listed
    // words, the getter and the setter all use the same enumeration.
    return {
        std::move(key),
        "enum",
        storedWords<E>(),
        std::move(category),
        std::move(description),
        std::nullopt,
        [field](const Config& config) { return Json(storedWord(config.*field)); },
        [field, problem](Config& config, const Json& value) -> Problem {
            auto text = JsonRead::text(value);
            auto word = text ? fromStoredWord<E>(*text) : std::nullopt;
            if (!word)
                return problem;
            config.*field = *word;
            return std::nullopt;
        },
    };
}

// The order here is the order in which all() hands the settings out. Settings with a rule of their
// own, such as a range, a one-way change or companion fields, have their own function above; the
// rest need only a key, texts and a Config field.
std::vector<SettingSpec> rows()
{
    return {
        mode(),
        preset(),
        toggle("pause_simulators", lidClosed,
               "Freeze booted iOS simulators and Xcode previews until the lid opens. Skipped while xcodebuild or UI "
               "tests run.",
               std::nullopt, &Config::pauseSimulators),
        toggle("screen_off", lidClosed,
               "Switch the built-in screen fully off while the lid is closed without sleeping it, so there is no lock "
               "screen. Experimental: if macOS refuses, or locks the Mac anyway (some Macs do), Quorvello switches "
               "back to the dark screen by itself and turns this off. Ignored when lock_on_close is on.",
               std::nullopt, &Config::screenOffNoLock),
        toggle("shut_down_simulators", lidClosed,
               "Shut booted simulators down when the lid closes instead of pausing them. Frees all their memory and "
               "power; they don't come back by themselves. Skipped while tests run.",
               std::nullopt, &Config::shutDownSimulators),
        toggle("pause_background_audio", lidClosed,
               "Freeze background processes that hold the speakers open (keeps the audio hardware powered even when "
               "silent). Music and call apps are never touched.",
               std::nullopt, &Config::pauseBackgroundAudio),
        checkInMinutes(),
        toggle("slow_builds", lidClosed,
               "Experimental: run the agent's build tools (compilers, linkers, cargo, xcodebuild, make) on the "
               "efficiency cores. Builds take several times longer; it saves power per second but not always energy "
               "per build.",
               std::nullopt, &Config::slowBuildsWhileClosed),
        toggle("pause_time_machine", lidClosed,
               "Pause Time Machine's automatic backups while the lid is closed (every file an agent changes queues "
               "backup work); they switch back on when the lid opens.",
               std::nullopt, &Config::pauseTimeMachine),
        toggle("low_power", lidClosed,
               "Turn on Low Power Mode while the lid is closed; your setting comes back when it opens.", std::nullopt,
               &Config::lowPowerWhileClosed),
        toggle("lock_on_close", lidClosed,
               "on: the screen turns fully off (the biggest single saving, but macOS asks for your password when you "
               "open the lid). off: the screen stays on at zero brightness so there is no lock screen.",
               "Ask the person before turning this on: it changes what they see when they open the lid.",
               &Config::lockOnClose),
        batteryFloor(),
        heatGuard(),
        onlyOnPower(),
        quietMinutes(),
        toggle("sleep_when_done", stayAwake, "In auto mode, let the Mac sleep once the work stops.", std::nullopt,
               &Config::sleepWhenDone),
        toggle("claude_app", stayAwake, "Count the Claude app (Cowork, computer use) as an agent.", std::nullopt,
               &Config::countClaudeApp),
        toggle("downloads", stayAwake, "Count apps that ask macOS to stay awake (downloads, exports, builds).",
               std::nullopt, &Config::countRequests),
        toggle("notify_done", notifications, "Notification when an agent that was busy goes idle.", std::nullopt,
               &Config::notifyDone),
        toggle("done_chime", notifications, "Play a sound as well (audible with the lid shut).", std::nullopt,
               &Config::doneChime),
        ntfyTopic(),
        storedWordSetting("menubar", appearance, "Text next to the menu bar icon.", &Config::menuBarText,
                          Text::joined(storedWords<MenuBarText>(), ", ")),
        toggle("live_lid_icon", appearance, "The menu bar icon's lid follows the real lid angle.", std::nullopt,
               &Config::liveLidIcon),
        toggle("notch_island", appearance, "Short announcements in a notch island.", std::nullopt,
               &Config::notchIsland),
        toggle("show_in_dock", appearance, "Show Quorvello in the Dock.", std::nullopt, &Config::showInDock),
        toggle("hotkey", appearance, KeyNames::text(KeyNames::hotKey) + " cycles the mode.", std::nullopt,
               &Config::hotkey),
        storedWordSetting("appearance", appearance, "Light, dark or match the system.", &Config::appearance,
                          "system, light or dark"),
    };
}

} // namespace

const std::vector<SettingSpec>& all()
{
    // Built on the first call, once even if several threads arrive together, and kept until the
    // process ends, so callers may hold on to the reference. Texts put together in rows(), such as
    // the hot key's name, are fixed from then on.
    static const std::vector<SettingSpec> settings = rows();
    return settings;
}

} // namespace quorvello::SettingsSchema
