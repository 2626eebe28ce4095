/*
 * Compares the settings before and after a change and marks the follow-up work. The safety and
 * watch-list marks depend on the settings alone; the others also need a held lid-closed session
 * that is not passive.
 */
#include "engine/SettingsChange.h"

namespace quorvello {

SettingsChange SettingsChange::between(const Config& before, const Config& after, const Session& session)
{
    SettingsChange change;
    change.safety = before.heatGuard != after.heatGuard || before.batteryFloor != after.batteryFloor
        || before.onlyOnPower != after.onlyOnPower;
    change.watchLists = before.watchedApps != after.watchedApps || before.customAgents != after.customAgents
        || before.countRequests != after.countRequests;
    // Returning here leaves the screen and savings marks at their defaults.
    if (!session.lidClosed || !session.holding || session.passive)
        return change;
    // Switching the handling over takes the new screen-off setting with it.
    change.screenHandling = before.lockOnClose != after.lockOnClose;
    // Stays empty unless the setting really changed: with locking off both times, false to true
    // gives true, while true to true gives nothing.
    if (!change.screenHandling && !after.lockOnClose && before.screenOffNoLock != after.screenOffNoLock)
        change.screenOff = after.screenOffNoLock;
    change.closedSavings = !session.powerTestRunning
        && (before.preset != after.preset || before.appRules != after.appRules
            || before.lowPowerWhileClosed != after.lowPowerWhileClosed
            || before.pauseSimulators != after.pauseSimulators
            || before.pauseBackgroundAudio != after.pauseBackgroundAudio
            || before.shutDownSimulators != after.shutDownSimulators
            || before.pauseTimeMachine != after.pauseTimeMachine);
    return change;
}

} // namespace quorvello
