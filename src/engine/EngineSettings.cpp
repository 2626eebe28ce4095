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
void setOne(Engine& engine, T Config::*field, T value)
{
    Config next = engine.config.get();
    next.*field = std::move(value);
    engine.apply(std::move(next), true);
}

// The settings of config.json's text laid over `current`, for the keys whose values differ from the text last read
// or written (`before`): a hand edit changes the keys it changed, and the others keep their values in force, saved
// or not. A value of the wrong type gives that setting its default. Nothing when the text is no JSON object.
std::optional<Config> editedOver(const Config& current, const std::optional<std::string>& before,
                                 const std::string& text)
{
    auto edited = JsonText::parse(text);
    auto merged = current.toJson();
    if (!edited || !edited->is_object() || !merged)
        return std::nullopt;
    auto earlier = before ? JsonText::parse(*before) : std::nullopt;
    if (!earlier || !earlier->is_object())
        earlier = Json::object();
    for (auto& [key, value] : edited->items())
        if (const auto was = earlier->find(key); was == earlier->end() || *was != value)
            (*merged)[key] = std::move(value);
    return Config::fromJson(*merged);
}

// Holds the safety settings of `settings` to `record` and gives a phrase for each value put back. Without a record
// the settings become it; a stricter one becomes it too, so that it may not be loosened from now on.
std::vector<std::string> holdToSafety(Config& settings, const std::optional<Safety>& record)
{
    const Safety wanted = Safety::of(settings);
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

void Engine::apply(Config next, bool save)
{
    if (next == config.get())
        return;
    const Config before = config.get();
    // Leaving Always ends its timed period and forgets the mode it replaced, before anything is saved.
    if (next.mode != before.mode && next.mode != Mode::on) {
        next.alwaysUntil.reset();
        next.modeBeforeAlways.reset();
    }
    config = std::move(next);
    const auto change = SettingsChange::between(before, config.get(),
                                                {.lidClosed = lidClosed.get(),
                                                 .holding = holding.get(),
                                                 .passive = previewOnly,
                                                 .powerTestRunning = powerTestRunning.get()});
    if (save && !previewOnly)
        saveSettings(change.safety);
    if (change.watchLists)
        sampleWatchers();
    if (change.screenHandling)
        switchScreenHandling();
    if (change.screenOff)
        setScreenOff(*change.screenOff);
    if (change.closedSavings)
        reapplyClosedState(heatForced.get() ? std::optional(Preset::longest) : std::nullopt);
    evaluate();
}

void Engine::saveSettings(bool safetyChanged)
{
    const auto problem = [&]() -> std::optional<std::string> {
        if ((safetyChanged || unsaved->has_value()) && !Safety::of(config.get()).save())
            return std::generic_category().message(errno);
        return writeConfig(config.get(), false);
    }();
    unsaved = problem ? std::optional("Couldn't save the settings: " + *problem
                                      + ". The change holds until Quorvello quits.")
                      : std::nullopt;
}

std::optional<std::string> Engine::writeConfig(const Config& settings, bool atStartUp)
{
    const auto text = settings.encoded();
    if (!text)
        return "a number in them is infinite or not a number";
    // A broken text is kept once, however often a save that fails tries again over it.
    std::optional<std::string> keptAs;
    if (auto broken = Config::brokenText(); broken && broken != brokenKept_) {
        keptAs = Config::setAside(*broken);
        if (!keptAs)
            return "your config.json isn't valid JSON and couldn't be kept aside";
        brokenKept_ = std::move(broken);
    }
    const bool written = StateFiles::writeDurably(*text, Config::file());
    const int error = errno;
    if (keptAs) {
        const std::string_view meanwhile = atStartUp ? "Quorvello is using its defaults."
            : written                                ? "Quorvello saved its own settings in its place."
                                                     : "Quorvello couldn't save its own settings in its place.";
        raiseNote("Settings file couldn't be read",
                  std::string(meanwhile) + " Your file was kept as " + *keptAs + ".");
    }
    if (!written)
        return std::generic_category().message(error);
    configOnDisk_ = *text;
    brokenKept_.reset();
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
    const auto phrases = holdToSafety(held, Safety::load());
    if (phrases.empty())
        return;
    // Stored as it is: the next decision takes the values put back.
    config = std::move(held);
    refuseLoosening(phrases);
}

void Engine::refuseLoosening(const std::vector<std::string>& phrases)
{
    saveSettings(false);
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
// loosened safety setting. A file that cannot be read or is no object changes nothing until it is fixed. While the
// settings in force could not be saved, the file as the engine last read or wrote it is no edit but older than
// them: laid over them, it would take back a change that is still to be saved. For the same reason they are the
// record then, which safety.json may not have taken yet.
void Engine::reloadConfigFromDisk()
{
    const auto text = StateFiles::read(Config::file());
    const bool waiting = unsaved->has_value();
    if (!text || (waiting && text == configOnDisk_))
        return;
    auto edited = editedOver(config.get(), configOnDisk_, *text);
    if (!edited)
        return;
    configOnDisk_ = *text;
    const auto phrases = previewOnly
        ? std::vector<std::string>{}
        : holdToSafety(*edited, waiting ? std::optional(Safety::of(config.get())) : Safety::load());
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

void Engine::setPreset(Preset value)
{
    setOne(*this, &Config::preset, value);
}

void Engine::setLowPowerWhileClosed(bool on)
{
    setOne(*this, &Config::lowPowerWhileClosed, on);
}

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
