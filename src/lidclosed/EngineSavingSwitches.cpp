// The lid-closed savings by name: whether each is on now, switching them on and off one by one, and their names for
// people. The power test measures the savings through these.
#include "engine/Engine.h"

#include "host/SystemPaths.h"
#include "platform/Brightness.h"
#include "platform/Shell.h"

#include <algorithm>

namespace quorvello {

namespace {

struct StepName {
    std::string_view key;
    std::string_view name;
};
constexpr StepName stepNames[] = {
    {"apps", "other apps"},
    {"simulators", "simulators"},
    {"audio", "background audio"},
    {"low_power", "Low Power Mode"},
    {"screen_off", "screen off"},
    {"screen", "screen off (locks)"},
};

} // namespace

bool Engine::savingOn(std::string_view key) const
{
    const Config& settings = config.get();
    const bool saving = settings.preset != Preset::speed;
    if (key == "apps")
        return saving;
    if (key == "simulators")
        return saving && settings.pauseSimulators;
    if (key == "audio")
        return saving && settings.pauseBackgroundAudio;
    if (key == "low_power")
        return saving && settings.lowPowerWhileClosed;
    if (key == "screen_off")
        return screenOff.get();
    if (key == "screen")
        return settings.lockOnClose;
    return false;
}

// Build tools are never skipped: those slowed while the lid is closed stay slowed whatever is switched.
void Engine::setSavings(const SavingStates& states)
{
    std::set<std::string> skip;
    bool targets = false;
    for (const std::string_view kind : targetSavings) {
        const auto state = states.find(std::string(kind));
        if (state == states.end())
            continue;
        targets = true;
        if (!state->second)
            skip.emplace(kind);
    }
    if (targets)
        applyClosedTargets(std::nullopt, skip);

    for (const auto& [key, on] : states) {
        if (key == "low_power") {
            if (on)
                setLowPower();
            else
                restorePowerMode();
        } else if (key == "screen_off" && on != screenOff.get()) {
            setScreenOff(on);
            // Back on, the screen is dark again.
            if (!on)
                Brightness::dimForClosedLid();
        } else if (key == "screen") {
            // The display sleeps, which locks the Mac; declared user activity wakes it.
            if (on)
                Shell::run(SystemPaths::pmset.resolved(), {"displaysleepnow"});
            else
                Shell::spawn(SystemPaths::caffeinate.resolved(), {"-u", "-t", "2"});
        }
    }
}

std::string Engine::stepName(std::string_view key)
{
    const auto found = std::ranges::find(stepNames, key, &StepName::key);
    return std::string(found == std::end(stepNames) ? key : found->name);
}

} // namespace quorvello
