/*
 * Works out from the tick count and the engine's state alone which jobs are due, keeping nothing
 * between ticks.
 */
#include "engine/TickPlan.h"

namespace quorvello {

TickPlan TickPlan::at(int n, const State& state)
{
    const auto every = [n](int k) { return n % k == 0; };
    const bool heldClosed = state.lidClosed && state.holding;
    TickPlan plan;
    plan.hotspot = every(5);
    plan.battery = state.panelOpen || every(5);
    // An open panel wins over a closed lid.
    plan.agents = every(state.panelOpen ? agentsOftenest : state.lidClosed ? 8 : 5);
    plan.energy = state.panelOpen || every(15);
    plan.closedTargets = every(15) && heldClosed && !state.powerTestRunning;
    plan.restoreApps = every(5) && state.anyTouched && !heldClosed && !state.measuring;
    plan.screen = every(2) && !state.lidClosed;
    plan.keepSleepOff = every(5) && state.holding;
    // Ticks 3, 153, 303: never a multiple of 5, so never together with the five-tick jobs.
    plan.watchdog = n % 150 == 3;
    plan.checks = every(5);
    return plan;
}

} // namespace quorvello
