// The lid-closed session: started with its changes in a fixed order, its savings set for a preset while it runs,
// and every change undone in a fixed order when the lid opens, the hold ends or the app quits.
#include "engine/Engine.h"

#include "host/SystemPaths.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/TimeMachine.h"

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// How often the lid is looked at while no lid watcher tells when it opens.
constexpr Duration lidPollInterval = 500ms;

const char* const screenNotBack = "Couldn't switch the built-in screen back on. Log out and in to bring it back.";
const char* const backupsNotBack = "Couldn't switch Time Machine's automatic backups back on. Run: sudo tmutil enable";

} // namespace

// A passive engine keeps the period's receipt and changes nothing on the system.
void Engine::enterClosed()
{
    const Time now = clock_.now();
    // A period during which the lid never opened (the hold ended and began again with the lid shut) is closed first.
    if (receipt->has_value() && !receipt.get()->openedAt && !previewOnly)
        finishSession(now);
    Receipt period;
    period.closedAt = now;
    if (const auto& reading = battery.get())
        period.startPercent = reading->percent;
    period.agentName = keptAwakeBy();
    receipt = period;
    sessionWh = 0;
    sleepInfo = std::nullopt;
    lastSavingSample = now;
    if (previewOnly)
        return;

    if (config->lockOnClose) {
        // The display sleeps and the Mac asks for the password when the lid opens; nothing else of the screen.
        Shell::run(SystemPaths::pmset.resolved(), {"displaysleepnow"});
    } else {
        holdDisplayAwake(true);
        Brightness::dimForClosedLid();
        if (config->screenOffNoLock)
            switchScreenOff();
        lidPoll.reset();
        if (!lidWatcher)
            pollLid();
    }
    reapplyClosedState(std::nullopt);
    shutSimulatorsDown();
}

void Engine::reapplyClosedState(std::optional<Preset> forcing)
{
    if (previewOnly)
        return;
    const Preset preset = forcing.value_or(config->preset);
    if (preset != Preset::speed && config->lowPowerWhileClosed)
        setLowPower();
    else
        restorePowerMode();
    if (preset == Preset::speed || !config->pauseTimeMachine)
        TimeMachine::resume();
    else
        TimeMachine::pause();
    applyClosedTargets(preset, {});
}

// Every step is taken whatever the earlier ones gave; of the two failures reported, the backups' is the one left.
void Engine::restoreClosedState()
{
    lidPoll.reset();
    if (previewOnly)
        return;
    if (!DisplayPower::restoreBuiltIn())
        warning = screenNotBack;
    screenOff = false;
    Brightness::restore();
    holdDisplayAwake(false);
    restoreApps();
    restorePowerMode();
    if (!TimeMachine::resume())
        warning = backupsNotBack;
}

// Only the opening is looked for: the closing is noticed by the tick.
void Engine::pollLid()
{
    lidPoll = loop_.every(lidPollInterval, [weak = weak_from_this()] {
        auto engine = weak.lock();
        if (engine && engine->lidClosed.get() && !Registry::lidClosed())
            engine->lidChanged(false);
    });
}

// The booted simulator devices are shut down once the background scan of the targets has found some, unless tests
// run or an agent drives Xcode. The command runs on its own and nothing of it comes back.
void Engine::shutSimulatorsDown()
{
    const BackgroundWork::Found& found = background.get();
    if (!config->shutDownSimulators || config->preset == Preset::speed || found.testsRunning || found.agentUsesXcode
        || found.simulatorDevices <= 0)
        return;
    Shell::spawn(SystemPaths::xcrun.resolved(), {"simctl", "shutdown", "all"});
}

std::optional<std::string> Engine::keptAwakeBy() const
{
    if (const auto agent = activeAgent())
        return agent->kind.name;
    if (!holds->empty())
        return holds->back().reason;
    return std::nullopt;
}

} // namespace quorvello
