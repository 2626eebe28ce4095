/*
 * Runs a periodic telemetry update and keeps at most one timer for the next scheduled wake. The
 * watcher's callback plans that timer anew from the state it is handed, and start() plans it once
 * from the current state.
 */
#include "machine/Clockwork.h"

namespace quorvello {

Clockwork::Clockwork(Machine machine, const Clock& clock, Loop& loop)
    : machine_(std::move(machine)), clock_(clock), loop_(loop)
{
}

bool Clockwork::start()
{
    watcher_ = MachineWatcher::start(machine_, loop_, [this](const MachineState&, const MachineState& after) {
        planWake(after);
    });
    if (!watcher_)
        return false;
    telemetry_ = loop_.every(telemetryPeriod, [this] {
        machine_.update([](MachineState& state) { state.updateTelemetry(); });
    });
    planWake(watcher_->current());
    return true;
}

void Clockwork::planWake(const MachineState& state)
{
    wake_.cancel();
    auto due = state.nextScheduledWake();
    if (!state.sleepState().asleep || !due)
        return;
    // A wake already past gives a negative delay, raised to zero: due at 1000 with the clock at
    // 1010 fires at once.
    const auto delay = std::chrono::duration<double>(*due - unixSeconds(clock_.now()));
    wake_ = loop_.after(std::chrono::duration_cast<Duration>(std::max(delay, std::chrono::duration<double>(0))),
                        [this] {
                            const Time now = clock_.now();
                            machine_.update([now](MachineState& current) {
                                // The state may have changed since the timer was set, so the
                                // conditions are checked again on the state being updated.
                                auto next = current.nextScheduledWake();
                                if (current.sleepState().asleep && next && *next <= unixSeconds(now))
                                    current.wake(now);
                            });
                        });
}

} // namespace quorvello
