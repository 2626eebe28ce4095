/*
 * Brings changed settings into force and carries out what they entail. The setters change one
 * field of a copy and hand it to apply, which stores it, replaces the current settings, runs the
 * side effects that the comparison of old and new calls for, and decides again. Changes found by
 * the settings store reach the same apply through takeIn, but without being saved again. The
 * settings are replaced before the side effects run, because those read them.
 */
#include "engine/Engine.h"

#include "engine/SettingsChange.h"
#include "host/SystemPaths.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Shell.h"

#include <utility>

namespace quorvello {

namespace {

// Sets one field of a copy of the engine's settings and applies it with saving.
template <typename T>
void setOne(Engine& engine, T Config::*field, T value)
{
    Config next = engine.config.get();
    next.*field = std::move(value);
    engine.apply(std::move(next), true);
}

} // namespace

// Previews change the settings in memory only, even when saving is asked for.
void Engine::apply(Config next, bool save)
{
    const bool storing = save && !previewOnly;
    const Config before = config.get();
    std::vector<Note> notes;
    if (storing) {
        // The store may adjust the request, so its answer replaces what the caller passed before
        // anything is compared.
        auto changed = settingsStore.change(before, next);
        next = std::move(*changed.settings);
        notes = std::move(changed.notes);
    }
    // Taken once, before anything changes, so that the comparison for the save and the one for the
    // side effects judge the same state.
    const SettingsChange::Session session{.lidClosed = lidClosed.get(),
                                          .holding = holding.get(),
                                          .passive = previewOnly,
                                          .powerTestRunning = powerTestRunning.get()};
    if (next != before) {
        putInForce(before, std::move(next));
        if (storing) {
            auto saved = settingsStore.save(config.get(), SettingsChange::between(before, config.get(), session).safety);
            // The save can hand back other settings than it was given. They replace the ones just
            // put in force, still measured against the settings from before the whole change.
            if (saved.settings)
                putInForce(before, std::move(*saved.settings));
            notes.insert(notes.end(), saved.notes.begin(), saved.notes.end());
        }
    }
    raiseNotes(notes);
    // Settings that end up as they were cause no side effects and no new decision, though notes
    // are still raised. A caller that needs a decision regardless, as stayAwake does, calls
    // evaluate itself.
    if (config.get() == before)
        return;
    const auto change = SettingsChange::between(before, config.get(), session);
    if (change.watchLists)
        sampleWatchers();
    if (change.screenHandling)
        switchScreenHandling();
    if (change.screenOff)
        setScreenOff(*change.screenOff);
    // While heat has forced savings, the longest preset is passed along, so that a settings change
    // does not undo them.
    if (change.closedSavings)
        reapplyClosedState(heatForced.get() ? std::optional(Preset::longest) : std::nullopt);
    // Last, so that the decision sees the watchers and the screen as the change left them.
    evaluate();
}

// The mode is compared with the one in before, not with the current one: on the second call of an
// apply the current settings already have the new mode.
void Engine::putInForce(const Config& before, Config next)
{
    // Leaving Always ends its timed period and forgets the mode it replaced, before anything is saved.
    if (next.mode != before.mode && next.mode != Mode::on) {
        next.alwaysUntil.reset();
        next.modeBeforeAlways.reset();
    }
    config = std::move(next);
}

void Engine::takeInSettingsEdit()
{
    if (!previewOnly)
        takeIn(settingsStore.takeInEdit(config.get()));
}

void Engine::lookAtSettingsFile()
{
    takeIn(settingsStore.look(config.get()));
}

void Engine::takeIn(SettingsStore::Outcome outcome)
{
    // Not saved, since these settings come from the store itself. Notes are raised even when there
    // are no settings to apply.
    if (outcome.settings)
        apply(std::move(*outcome.settings), false);
    raiseNotes(outcome.notes);
}

// Locking on close lets the display sleep, so the screen is put back on and asleep; without it the display is held
// awake, dark, and switched off when the settings say so.
void Engine::switchScreenHandling()
{
    if (!config->lockOnClose) {
        holdDisplayAwake(true);
        Brightness::dimForClosedLid();
        if (config->screenOffNoLock)
            switchScreenOff();
        return;
    }
    // The screen is restored and its record cleared before the display is let go, and the request
    // for display sleep comes last.
    setScreenOff(false);
    holdDisplayAwake(false);
    Shell::run(SystemPaths::pmset.resolved(), {"displaysleepnow"});
}

void Engine::setScreenOff(bool off)
{
    if (off) {
        switchScreenOff();
        return;
    }
    // Only a screen recorded as switched off is switched back on.
    DisplayPower::restoreBuiltIn();
    screenOff = false;
}

// Empty outside Always and for an Always without an end. An end already past is still returned, so
// callers handle that, as alwaysLeft does.
std::optional<Time> Engine::onUntil() const
{
    if (config->mode != Mode::on || !config->alwaysUntil)
        return std::nullopt;
    return fromUnixSeconds(*config->alwaysUntil);
}

// As in the setters below, saving, side effects and the new decision are left to apply.
void Engine::setPreset(Preset value)
{
    setOne(*this, &Config::preset, value);
}

void Engine::setLowPowerWhileClosed(bool on)
{
    setOne(*this, &Config::lowPowerWhileClosed, on);
}

// Off, sleepsIn gives no countdown for any session.
void Engine::setSleepWhenDone(bool on)
{
    setOne(*this, &Config::sleepWhenDone, on);
}

void Engine::setQuietMinutes(int minutes)
{
    setOne(*this, &Config::quietMinutes, minutes);
}

void Engine::setHeatGuard(bool on)
{
    setOne(*this, &Config::heatGuard, on);
}

void Engine::setOnlyOnPower(bool on)
{
    setOne(*this, &Config::onlyOnPower, on);
}

void Engine::setCountClaudeApp(bool on)
{
    setOne(*this, &Config::countClaudeApp, on);
}

void Engine::setCountRequests(bool on)
{
    setOne(*this, &Config::countRequests, on);
}

void Engine::setMenuBarText(MenuBarText value)
{
    setOne(*this, &Config::menuBarText, value);
}

} // namespace quorvello
