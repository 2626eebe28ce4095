#pragma once

namespace quorvello {

// Which of the tick's periodic work falls due at the n-th tick (1 for the first after start-up). Every k ticks
// means the ticks whose count is a multiple of k; the panel open makes the readings more frequent, the lid closed
// makes the agent sampling less so.
struct TickPlan {
    // The engine's state that the cadences depend on, as it is after the tick has read the lid.
    struct State {
        bool panelOpen = false;
        bool lidClosed = false;
        bool holding = false;
        bool powerTestRunning = false;
        bool measuring = false;
        // Paused or slowed processes are recorded.
        bool anyTouched = false;
    };

    bool hotspot = false;
    bool battery = false;
    bool agents = false;
    bool energy = false;
    // The lid-closed targets brought up to date with the processes running now.
    bool closedTargets = false;
    // Paused and slowed processes put back.
    bool restoreApps = false;
    // The built-in screen and its brightness put back.
    bool screen = false;
    // Sleep switched off again if something switched it on while holding.
    bool keepSleepOff = false;
    bool watchdog = false;
    // The settings-file edit check, the scheduled wake, a sleep switch left off, "Approve everything".
    bool checks = false;

    // The agents are sampled at most this often (every second tick, while the panel is open).
    static constexpr int agentsOftenest = 2;

    static TickPlan at(int n, const State& state);
    bool operator==(const TickPlan&) const = default;
};

} // namespace quorvello
