/*
 * Turns the engine's settings and current readings into a JSON array with one entry per likely
 * power drain. Each builder decides whether its drain is active now and returns an object with a
 * title and advice; nothing in the engine is changed. The watt figures are those the lid-closed
 * power test left in the engine, so an unmeasured one is null.
 */
#include "lidclosed/PowerSuspects.h"

#include "core/JsonFigure.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "engine/Engine.h"
#include "platform/Displays.h"
#include "platform/Registry.h"

#include <algorithm>
#include <ranges>

namespace quorvello::PowerSuspects {

namespace {

// At most this many busy apps are named.
constexpr std::size_t appsNamed = 6;
// An app drawing this many watts or less is not busy.
constexpr double busyAbove = 0.2;

const char* const screenOffTitle = "Screen switches fully off with the lid closed, no lock screen";

// The power test asks for the same pair before it starts and before each detail step.
bool heldClosed(const Engine& engine)
{
    return engine.lidClosed.get() && engine.holding.get();
}

// The lock setting is looked at first, so with both settings on the entry reads as sleeping and
// locking. With the lid open and screenOffNoLock set, a refusal can't be known yet, so the entry
// is inactive and keeps the plain title.
Json screen(const Engine& engine)
{
    const Config& config = engine.config.get();
    bool active = true;
    std::string title = "Screen stays on at zero brightness with the lid closed";
    if (config.lockOnClose) {
        active = false;
        title = "Screen sleeps with the lid closed (locks)";
    } else if (config.screenOffNoLock) {
        // Still on with the lid closed: switching it off was refused.
        active = !engine.screenOff.get() && engine.lidClosed.get();
        title = active ? "Screen off was refused by macOS; it stays dark instead" : screenOffTitle;
    }
    // A detailed test may have measured both ways of turning the screen off, and the one without a
    // lock wins: with 1.1 W under screen_off and 1.4 W under screen, 1.1 is shown; with only the
    // second, 1.4.
    const auto& effects = engine.powerEffects.get();
    return {
        {"id", "screen"},
        {"active", active},
        {"title", title},
        {"why", "A dark screen still keeps the display hardware and window server running."},
        {"setting", "screen_off"},
        {"suggested_value", "on"},
        {"tradeoff", "Experimental: switches the built-in display off without sleeping it (no lock screen). "
                     "Alternative: lock_on_close on (locks on reopen)."},
        {"measured_saving_watts", measured(engine, effects.contains("screen_off") ? "screen_off" : "screen")},
    };
}

Json simulators(const Engine& engine, const BackgroundWork::Found& found)
{
    const Config& config = engine.config.get();
    // The title gives devices and processes side by side: 40 simulator processes on 2 devices plus
    // 3 previews read as 2 booted simulators, 3 preview processes and 43 processes.
    const std::size_t count = found.simulators.size() + found.previews.size();
    // The setting alone pauses nothing: with the lid open, or the Mac not held awake, running
    // simulators still count as active.
    const bool beingPaused = config.pauseSimulators && heldClosed(engine);
    std::string note;
    if (found.agentUsesXcode)
        note = "An agent is connected to Xcode, so Xcode, simulators and previews are left alone.";
    else if (found.testsRunning)
        note = "Tests are running, so simulators are left alone.";
    return {
        {"id", "simulators"},
        {"active", count > 0 && !beingPaused},
        {"title", count == 0 ? std::string("No simulators or previews running")
                             : Numbers::integer(found.simulatorDevices) + " booted simulator(s) and "
                                   + Numbers::integer(static_cast<long long>(found.previews.size()))
                                   + " preview process(es): " + Numbers::integer(static_cast<long long>(count))
                                   + " processes"},
        {"setting", "pause_simulators"},
        {"value", config.pauseSimulators},
        {"suggested_value", "on"},
        {"note", note},
        {"measured_saving_watts", measured(engine, "simulators")},
    };
}

Json backgroundAudio(const Engine& engine, const BackgroundWork::Found& found)
{
    std::vector<std::string> names;
    for (const std::string& name : found.audio | std::views::values)
        names.push_back(name);
    // Sorted by name, so the title doesn't follow the order of the map's keys; a name found under
    // two keys appears twice.
    std::ranges::sort(names);
    return {
        {"id", "background_audio"},
        {"active", !names.empty()},
        {"title", names.empty() ? std::string("Nothing holding the speakers open")
                                : "Holding the speakers open: " + Text::joined(names, ", ")},
        {"setting", "pause_background_audio"},
        {"value", engine.config->pauseBackgroundAudio},
        {"suggested_value", "on"},
        {"measured_saving_watts", measured(engine, "audio")},
    };
}

// The person's busy apps, highest draw first, each with the rule the lid-closed session gives it.
Json apps(const Engine& engine)
{
    const Preset preset = engine.config->preset;
    std::vector<std::string> busy;
    for (const AppUsage& app : engine.userApps())
        if (!engine.isProtected(app) && app.watts > busyAbove)
            busy.push_back(app.name + " " + Numbers::fixed(app.watts, 1) + " W ("
                           + std::string(storedWord(engine.rule(app.bundleID, preset, app.name))) + ")");
    const bool active = !busy.empty();
    // The cut keeps the front of the list, so it relies on userApps giving the highest draw first.
    // The size check matters because resize also grows: 2 busy apps would otherwise be padded with
    // 4 empty names.
    if (busy.size() > appsNamed)
        busy.resize(appsNamed);
    return {
        {"id", "apps"},
        {"active", active},
        {"title", active ? "Busy apps: " + Text::joined(busy, ", ") : std::string("No other app is busy")},
        {"setting", "preset"},
        {"value", presetWord(preset)},
        {"suggested_value", "max_battery"},
        {"per_app", "quorvello rule <app> pause"},
        {"measured_saving_watts", measured(engine, "apps")},
    };
}

Json externalDisplay()
{
    return {
        {"id", "external_display"},
        {"active", true},
        {"title", "An external display is connected"},
        {"why", "With a display attached the Mac keeps its graphics and display pipeline running, often several "
                "watts. Unplug it if nobody is using it."},
    };
}

Json lowPower(const Engine& engine)
{
    // Judged by the setting alone, not by whether Low Power Mode is on at the moment.
    const bool on = engine.config->lowPowerWhileClosed;
    return {
        {"id", "low_power"},
        {"active", !on},
        {"title", on ? "Low Power Mode turns on with the lid closed" : "Low Power Mode stays off with the lid closed"},
        {"setting", "low_power"},
        {"value", on},
        {"suggested_value", "on"},
        {"measured_saving_watts", measured(engine, "low_power")},
    };
}

} // namespace

Json measured(const Engine& engine, const std::string& key)
{
    // The test erases the total when its pairs of readings disagree, so that reads as null here,
    // whereas a saving that came out below 0 was stored as 0 and is shown as 0.
    const auto& effects = engine.powerEffects.get();
    const auto found = effects.find(key);
    return JsonFigure::rounded(found == effects.end() ? std::nullopt : std::optional(found->second), 1);
}

Json list(const Engine& engine, const BackgroundWork::Found& found)
{
    Json suspects = Json::array();
    if (Registry::hasLid())
        suspects.push_back(screen(engine));
    // These entries are added even when inactive, so a reader has to look at active and not just
    // at an entry's presence.
    suspects.push_back(simulators(engine, found));
    suspects.push_back(backgroundAudio(engine, found));
    suspects.push_back(apps(engine));
    if (Displays::externalConnected())
        suspects.push_back(externalDisplay());
    suspects.push_back(lowPower(engine));
    return suspects;
}

} // namespace quorvello::PowerSuspects
