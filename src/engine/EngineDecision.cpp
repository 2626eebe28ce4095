#include "engine/Engine.h"

#include "core/Numbers.h"
#include "core/TimeOfDay.h"

namespace quorvello {

using namespace std::chrono_literals;

namespace {

// How long serious heat with the lid closed is borne before the Mac is let sleep.
constexpr Duration heatAllowance = 300s;
// Once the floor has stopped keeping awake, the battery must climb this many points above it to start again.
constexpr int floorMargin = 3;

bool hot(ThermalState state)
{
    return state >= ThermalState::serious;
}

} // namespace

void Engine::evaluate()
{
    if (!setupReady.get()) {
        if (holding.get())
            endHold("Setup needs repair");
        return;
    }
    const Time now = clock_.now();

    // A timed Always that has run out gives way to the mode before it; applying decides again.
    if (config->mode == Mode::on && config->alwaysUntil && unixSeconds(now) > *config->alwaysUntil) {
        Config next = config.get();
        next.mode = next.modeBeforeAlways.value_or(Mode::auto_);
        next.alwaysUntil.reset();
        next.modeBeforeAlways.reset();
        apply(std::move(next), true);
        return;
    }

    auto live = holds.get();
    std::erase_if(live, [&](const Hold& hold) { return !isLive(hold); });
    if (live.size() != holds->size()) {
        holds = std::move(live);
        saveRuntime();
    }

    const auto reason = reasonToStayAwake();
    wantsHold = reason.has_value();
    if (!reason && holdFailure->has_value()) {
        holdFailure = std::nullopt;
        warning = std::nullopt;
    }

    std::optional<std::string> blocked;
    bool floorTested = false;
    const auto& reading = battery.get();
    const bool offPower = reading && !reading->onPower();
    if (reason && offPower) {
        const int floor = config->batteryFloor;
        if (config->onlyOnPower) {
            blocked = "Only on power";
        } else if (floor >= 1 && !floorOverride.get()) {
            floorTested = true;
            if (reading->percent <= floor)
                floorLatched = true;
            if (floorLatched.get() && reading->percent <= floor + floorMargin)
                blocked = "Battery at " + Numbers::integer(reading->percent) + "%";
            else if (reading->percent > floor + floorMargin)
                floorLatched = false;
        }
    }
    // Charging lets go of the floor whenever the floor itself was not weighed.
    if (!floorTested && reading && reading->charging)
        floorLatched = false;

    if (lidClosed.get() && hot(thermal.get())) {
        if (!hotSince->has_value())
            hotSince = now;
    } else {
        hotSince = std::nullopt;
    }
    if (reason && !blocked && config->heatGuard && (thermal.get() == ThermalState::critical || heatHasLasted(now)))
        blocked = "Too hot";
    blockedReason = blocked;

    holdReason = reason;
    if (reason && !blocked) {
        if (!holding.get())
            startHold(reason);
    } else if (holding.get()) {
        endHold(blocked ? *blocked : endReason());
    }

    forceHeatPreset();
}

std::optional<std::string> Engine::reasonToStayAwake() const
{
    const auto& current = holds.get();
    switch (config->mode) {
    case Mode::off:
        break;
    case Mode::auto_:
        // A hold wins over agent work; a snooze silences the work, not the holds.
        if (current.empty() && !snoozed.get())
            return workReason();
        break;
    case Mode::on:
        if (auto until = onUntil())
            return "Awake until " + TimeOfDay::shortTime(*until);
        return "Always awake";
    }
    if (current.empty())
        return std::nullopt;
    return current.back().reason;
}

bool Engine::heatHasLasted(Time now) const
{
    return hotSince->has_value() && now - *hotSince.get() >= heatAllowance;
}

// With the lid closed and the Mac held awake, serious heat puts the strictest preset on the savings, and the
// configured one comes back when it passes. A passive engine changes nothing, so it forces nothing either.
void Engine::forceHeatPreset()
{
    if (previewOnly)
        return;
    if (holding.get() && lidClosed.get() && config->heatGuard && hot(thermal.get())) {
        if (!heatForced.get() && config->preset != Preset::longest) {
            heatForced = true;
            reapplyClosedState(Preset::longest);
        }
        return;
    }
    if (heatForced.get()) {
        heatForced = false;
        if (holding.get() && lidClosed.get())
            reapplyClosedState(std::nullopt);
    }
}

bool Engine::blockedByFloor() const
{
    const auto& reading = battery.get();
    const int floor = config->batteryFloor;
    return wantsHold.get() && floor >= 1 && reading && !reading->onPower() && !floorOverride.get() &&
           reading->percent <= floor + (floorLatched.get() ? floorMargin : 0);
}

void Engine::overrideFloor(bool on)
{
    floorOverride = on;
    if (on)
        floorLatched = false;
    evaluate();
}

// Records the lid. Closing while held awake starts the lid-closed session; opening ends it, closes the period's
// receipt and welcomes the person back with its summary. The next evaluation follows with the tick.
void Engine::lidChanged(bool closed)
{
    lidClosed = closed;
    if (closed) {
        if (holding.get())
            enterClosed();
        return;
    }
    snoozed = false;
    sleepRetries = 0;
    if (holding.get())
        accumulateSavings();
    restoreClosedState();
    if (!receipt->has_value() || receipt.get()->openedAt)
        return;
    Receipt opened = *receipt.get();
    const Time now = clock_.now();
    opened.openedAt = now;
    if (!opened.endPercent && battery->has_value())
        opened.endPercent = battery.get()->percent;
    receipt = opened;
    finishSession(now);
    if (onAnnounce)
        onAnnounce("Welcome back", receiptLine(opened));
}

} // namespace quorvello
