/*
 * Builds the engine, takes it to its first decision and passes its notes on. create() constructs
 * it and calls startUp(), which takes the readings; a passive engine then samples and evaluates
 * once and stops there. An active one goes on to startActive(), which settles the settings, picks
 * up what an earlier run left, registers the observers, decides and starts the tick. The callbacks
 * registered here hold the engine weakly, so one that fires after its end does nothing.
 */
#include "engine/Engine.h"

#include "agents/AgentWatcher.h"
#include "core/JsonRead.h"
#include "engine/TickPlan.h"
#include "host/Host.h"
#include "platform/Registry.h"
#include "platform/SettingsFile.h"
#include "platform/StateFiles.h"
#include "platform/UserDefaults.h"

namespace quorvello {

using namespace std::chrono_literals;

namespace {

constexpr Duration tickInterval = 2s;

std::optional<double> storedNumber(std::string_view key)
{
    auto value = UserDefaults::value(key);
    return value ? JsonRead::number(*value) : std::nullopt;
}

// Measured savings per step: a map of numbers only, else nothing is known.
std::map<std::string, double> storedEffects()
{
    auto value = UserDefaults::value("powerEffects2");
    if (!value || !value->is_object())
        return {};
    std::map<std::string, double> effects;
    for (const auto& [step, watts] : value->items()) {
        auto number = JsonRead::number(watts);
        // One value that is not a number discards the whole map, including the steps already read,
        // so a partial set of savings is never used.
        if (!number)
            return {};
        effects.emplace(step, *number);
    }
    return effects;
}

std::set<std::string> storedUnclear()
{
    auto value = UserDefaults::value("powerUnclear");
    auto steps = value ? JsonRead::texts(*value) : std::nullopt;
    if (!steps)
        return {};
    return {steps->begin(), steps->end()};
}

} // namespace

std::shared_ptr<Engine> Engine::create(Clock& clock, Loop& loop, DistributedNotifications& notifications, bool passive,
                                       std::unique_ptr<AgentSampler> agents)
{
    // startUp() cannot run inside the constructor: its callbacks use weak_from_this(), which gives
    // an empty pointer until a shared_ptr owns the engine.
    auto engine = std::make_shared<Engine>(Token{}, clock, loop, notifications, passive, std::move(agents));
    engine->startUp();
    return engine;
}

// A null `agents` selects the process scan. `watcher` refers to the object agents_ owns, so
// agents_ must stay declared before it in the class, since members are initialised in declaration
// order.
Engine::Engine(Token, Clock& clock, Loop& loop, DistributedNotifications& notifications, bool passive,
               std::unique_ptr<AgentSampler> agents)
    : clock_(clock), loop_(loop), notifications_(notifications), changes_(loop),
      agents_(agents ? std::move(agents) : std::make_unique<AgentWatcher>(TickPlan::agentsOftenest * tickInterval)),
      previewOnly(passive), watcher(*agents_)
{
}

Engine::~Engine() = default;

Subscription Engine::subscribe(std::function<void()> onChange)
{
    return changes_.subscribe(std::move(onChange));
}

// Every reading once, in this order, before the first decision; the other members start as declared. The processes
// are read once for all of them.
void Engine::startUp()
{
    // Lives until startUp() returns, so the sampling inside startActive() falls under the same
    // sharing.
    const ProcessPass::Sharing shared(processes_);
    processes_.countEveryProcess();
    config = settingsStore.load();
    // The sudo probes of both readinesses are asked at once.
    const auto ready = probeReadiness();
    setupReady = ready.setup;
    lidClosed = Registry::lidClosed();
    battery = Battery::read();
    wakeReady = ready.wake;
    thermal = Host::current().thermalMonitor->thermalState();
    net = std::make_unique<NetWatch>(loop_, [weak = weak_from_this()] {
        if (auto engine = weak.lock())
            engine->changes_.changed();
    });
    onHotspot = NetWatch::inIPhoneHotspotRange();
    readLearnedFigures();
    refreshApprove();

    if (previewOnly) {
        primeSampler();
        sampleWatchers();
        evaluate();
        return;
    }
    startActive();
}

void Engine::readLearnedFigures()
{
    // A stored capacity of 20 Wh or less is ignored: a stored 15 leaves the default of 70 in
    // force, a stored 52.5 replaces it.
    if (auto stored = storedNumber("fullWh"); stored && *stored > 20)
        fullWh = *stored;
    loadStats();
    openDraw = storedNumber("openDraw");
    closedDraw = storedNumber("closedDraw");
    powerEffects = storedEffects();
    powerUnclear = storedUnclear();
}

void Engine::startActive()
{
    StateFiles::removeAbandonedTemporaries();
    UserDefaults::removeAbandonedTemporaries();
    SettingsFile::removeAbandonedTemporaries();
    // A first launch leaves a complete config.json with every default, and a broken one is kept aside before the
    // defaults replace it; the settings are held to the safety record before the first decision.
    auto settled = settingsStore.settle(config.get());
    config = std::move(*settled.settings);
    raiseNotes(settled.notes);
    refreshWatchdog();
    // The decision in evaluate() weighs the holds, so recovery and the restored holds have to come
    // before it.
    recoverFromCrash();
    restoreRuntime();
    resumeRemoval();

    watchSystemPower();
    watchAgentEvents();
    watchLid();

    primeSampler();
    sampleWatchers();
    evaluate();
    settleAdoptedHold();

    timer = loop_.every(tickInterval, [weak = weak_from_this()] {
        if (auto engine = weak.lock())
            engine->tick();
    });
    watchThermalState();
}

void Engine::watchLid()
{
    lidWatcher = LidWatcher::create(loop_, [weak = weak_from_this()] {
        auto engine = weak.lock();
        if (!engine)
            return;
        // A notice may arrive without a change of the lid, so the state is read afresh and
        // lidChanged() runs only when it differs from the one recorded.
        if (const bool closed = Registry::lidClosed(); closed != engine->lidClosed.get())
            engine->lidChanged(closed);
    });
}

void Engine::watchThermalState()
{
    thermalObserver_ = Host::current().thermalMonitor->watchThermalState(loop_, [weak = weak_from_this()] {
        auto engine = weak.lock();
        if (!engine)
            return;
        engine->thermal = Host::current().thermalMonitor->thermalState();
        engine->evaluate();
    });
}

void Engine::setPanelOpen(bool open)
{
    // Only the step from closed to open refreshes; a repeated open does not. The old value must be
    // read before panelOpen_ is overwritten.
    const bool opening = open && !panelOpen_.get();
    panelOpen_ = open;
    if (opening)
        refreshFast();
}

void Engine::raiseNotes(const std::vector<Note>& notes)
{
    for (const Note& note : notes)
        raiseNote(note.title, note.body);
}

void Engine::raiseNote(const std::string& title, const std::string& body)
{
    // A note goes either to the callback or into the queue, not both, so setting onNote later does
    // not by itself deliver what was queued here.
    if (onNote) {
        onNote(title, body);
        return;
    }
    pendingNotes.modify([&](std::vector<Note>& notes) { notes.push_back({title, body}); });
}

} // namespace quorvello
