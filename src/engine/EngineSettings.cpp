#include "engine/Engine.h"

#include "core/Files.h"
#include "core/Text.h"
#include "engine/SettingsChange.h"
#include "host/SystemPaths.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Safety.h"
#include "platform/Shell.h"
#include "platform/StateFiles.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvello {

namespace {

// Sets one field of a copy of the engine's settings and applies it with saving.
template <typename T>
SaveProblem setOne(Engine& engine, T Config::*field, T value)
{
    Config next = engine.config.get();
    next.*field = std::move(value);
    return engine.apply(std::move(next), true);
}

// The settings in config.json laid over `current`: every key the file has wins, the others keep their values, and
// a value of the wrong type gives that setting its default. Nothing when the file cannot be read or is no JSON
// object.
std::optional<Config> editedOver(const Config& current)
{
    const auto text = StateFiles::read(Config::file());
    auto edited = text ? JsonText::parse(*text) : std::nullopt;
    auto merged = current.toJson();
    if (!edited || !edited->is_object() || !merged)
        return std::nullopt;
    for (auto& [key, value] : edited->items())
        (*merged)[key] = std::move(value);
    return Config::fromJson(*merged);
}

// Holds the safety settings of `settings` to safety.json and gives a phrase for each value put back. Without a
// record the settings become it; a stricter one becomes it too, so that it may not be loosened from now on.
std::vector<std::string> holdToSafety(Config& settings)
{
    const Safety wanted = Safety::of(settings);
    const auto record = Safety::load();
    if (!record) {
        wanted.save();
        return {};
    }
    auto phrases = record->tighten(settings);
    if (phrases.empty() && *record != wanted)
        wanted.save();
    return phrases;
}

} // namespace

SaveProblem Engine::apply(Config next, bool save)
{
    if (next == config.get())
        return std::nullopt;
    const Config before = config.get();
    // Leaving Always ends its timed period and forgets the mode it replaced, before anything is saved.
    if (next.mode != before.mode && next.mode != Mode::on) {
        next.alwaysUntil.reset();
        next.modeBeforeAlways.reset();
    }
    save = save && !previewOnly;
    if (save)
        if (auto problem = writeConfig(next, "Quorvello saved its own settings in its place."))
            return problem;
    config = std::move(next);
    const auto change = SettingsChange::between(before, config.get(),
                                                {.lidClosed = lidClosed.get(),
                                                 .holding = holding.get(),
                                                 .passive = previewOnly,
                                                 .powerTestRunning = powerTestRunning.get()});
    if (save && change.safety)
        Safety::of(config.get()).save();
    if (change.watchLists)
        sampleWatchers();
    if (change.screenHandling)
        switchScreenHandling();
    if (change.screenOff)
        setScreenOff(*change.screenOff);
    if (change.closedSavings)
        reapplyClosedState(heatForced.get() ? std::optional(Preset::longest) : std::nullopt);
    evaluate();
    return std::nullopt;
}

void Engine::applyOwn(Config next)
{
    if (apply(next, true))
        apply(std::move(next), false);
}

SaveProblem Engine::writeConfig(const Config& settings, std::string_view meanwhile)
{
    const auto text = settings.encoded();
    if (!text)
        return "Couldn't save the settings: a number in them is infinite or not a number.";
    if (Config::broken()) {
        const auto keptAs = Config::setAsideIfBroken();
        if (!keptAs)
            return "Couldn't keep your config.json aside (it isn't valid JSON), so the settings weren't saved over it.";
        raiseNote("Settings file couldn't be read", std::string(meanwhile) + " Your file was kept as " + *keptAs + ".");
    }
    if (!StateFiles::writeDurably(*text, Config::file()))
        return "Couldn't save the settings: " + std::generic_category().message(errno);
    return std::nullopt;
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

std::optional<Time> Engine::onUntil() const
{
    if (config->mode != Mode::on || !config->alwaysUntil)
        return std::nullopt;
    return fromUnixSeconds(*config->alwaysUntil);
}

// A hand edit of config.json may make the safety settings stricter than safety.json records, never looser.
void Engine::enforceSafety()
{
    if (previewOnly)
        return;
    Config held = config.get();
    const auto phrases = holdToSafety(held);
    if (phrases.empty())
        return;
    // Stored as it is: the next decision takes the values put back.
    config = std::move(held);
    refuseLoosening(phrases);
}

void Engine::refuseLoosening(const std::vector<std::string>& phrases)
{
    writeConfig(config.get(), "Quorvello saved its own settings in its place.");
    raiseNote("Settings file change ignored",
              "Safety settings can only be loosened in Quorvello itself: " + Text::joined(phrases, " and ") + ".");
}

void Engine::watchConfigFolder()
{
    configWatcher = std::make_unique<ConfigWatcher>(loop_, [weak = weak_from_this()] {
        if (auto engine = weak.lock())
            engine->reloadConfigFromDisk();
    });
    configWatcher->start();
}

// The file's settings are held to the safety record before they are applied, so that no decision ever sees a
// loosened safety setting. A file that cannot be read or is no object changes nothing until it is fixed.
void Engine::reloadConfigFromDisk()
{
    auto edited = editedOver(config.get());
    if (!edited)
        return;
    const auto phrases = previewOnly ? std::vector<std::string>{} : holdToSafety(*edited);
    apply(std::move(*edited), false);
    if (!phrases.empty())
        refuseLoosening(phrases);
}

// Catches the edits the folder watcher missed. The first check only records the time.
void Engine::reloadConfigIfEdited()
{
    const auto modified = Files::modified(Config::file());
    const bool edited = modified && configMTime.get() && *modified > *configMTime.get();
    configMTime = modified;
    if (edited)
        reloadConfigFromDisk();
}

SaveProblem Engine::setPreset(Preset value)
{
    return setOne(*this, &Config::preset, value);
}

SaveProblem Engine::setLowPowerWhileClosed(bool on)
{
    return setOne(*this, &Config::lowPowerWhileClosed, on);
}

SaveProblem Engine::setSleepWhenDone(bool on)
{
    return setOne(*this, &Config::sleepWhenDone, on);
}

SaveProblem Engine::setQuietMinutes(int minutes)
{
    return setOne(*this, &Config::quietMinutes, minutes);
}

SaveProblem Engine::setHeatGuard(bool on)
{
    return setOne(*this, &Config::heatGuard, on);
}

SaveProblem Engine::setOnlyOnPower(bool on)
{
    return setOne(*this, &Config::onlyOnPower, on);
}

SaveProblem Engine::setCountClaudeApp(bool on)
{
    return setOne(*this, &Config::countClaudeApp, on);
}

SaveProblem Engine::setCountRequests(bool on)
{
    return setOne(*this, &Config::countRequests, on);
}

SaveProblem Engine::setMenuBarText(MenuBarText value)
{
    return setOne(*this, &Config::menuBarText, value);
}

} // namespace quorvello
