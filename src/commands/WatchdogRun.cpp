#include "commands/WatchdogRun.h"

#include "agents/AutoApprove.h"
#include "platform/Brightness.h"
#include "platform/DisplayPower.h"
#include "platform/Heartbeat.h"
#include "platform/Journal.h"
#include "platform/PowerModeRestore.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SleepSwitch.h"
#include "platform/StateFiles.h"
#include "platform/TimeMachine.h"

namespace quorvello::Watchdog {

namespace {

// Gives back a sleep switch that the app held, then resumes Time Machine. True when both are done.
bool giveSleepBack()
{
    if (!StateFiles::exists(SleepSwitch::holdMarker()))
        return TimeMachine::resume();
    if (!Registry::sleepDisabled() || SleepSwitch::notOurs()) {
        // Sleep is back on already, or it was someone else's to switch.
        StateFiles::remove(SleepSwitch::holdMarker());
        return TimeMachine::resume();
    }
    if (!Shell::pmsetRoot({"-a", "disablesleep", "0"})) {
        TimeMachine::resume();
        return false;
    }
    StateFiles::remove(SleepSwitch::holdMarker());
    const bool timeMachineBack = TimeMachine::resume();
    if (Registry::lidClosed())
        Shell::pmsetRoot({"sleepnow"});
    return timeMachineBack;
}

} // namespace

std::string run(bool force)
{
    if (!force && Heartbeat::appIsAlive())
        return "alive";

    bool good = Journal::recover().complete();
    const bool screenBack = DisplayPower::restoreBuiltIn();
    Brightness::restore();
    good = good && screenBack && !StateFiles::exists(Brightness::marker());
    good = PowerModeRestore::restore() && good;
    good = giveSleepBack() && good;
    // A window that should have ended and could not be put back is tried again on the next run.
    good = AutoApprove::endUnwatched() != AutoApprove::Unwatched::failed && good;

    if (!good)
        return "partly restored";
    if (!Heartbeat::appIsAlive())
        StateFiles::remove(Heartbeat::file());
    return "restored";
}

} // namespace quorvello::Watchdog
