// The lid, sleep and wake of the emulated machine.
#include "machine/MachineState.h"

#include <algorithm>

namespace quorvello {

namespace {

constexpr int openLidAngle = 110;

Json timeOrNull(std::optional<double> seconds)
{
    return seconds ? Json(*seconds) : Json(nullptr);
}

} // namespace

// A missing or non-object "sleep" part reads as an awake machine with no times and no wakes.
// Entries of "relativeWakes" that aren't numbers are dropped, and the next store() then removes
// them from the document too.
SleepState MachineState::sleepState() const
{
    SleepState state;
    auto it = doc_.find("sleep");
    if (it == doc_.end() || !it->is_object())
        return state;
    state.asleep = jsonMember<bool>(*it, "asleep").value_or(false);
    state.lastSleep = jsonMember<double>(*it, "lastSleep");
    state.lastWake = jsonMember<double>(*it, "lastWake");
    auto wakes = it->find("relativeWakes");
    if (wakes != it->end() && wakes->is_array())
        for (const Json& at : *wakes)
            if (at.is_number())
                state.relativeWakes.push_back(at.get<double>());
    return state;
}

namespace {

// Replaces the whole "sleep" object, so callers start from sleepState() and change only their own
// fields; a SleepState built from scratch would wipe the scheduled wakes.
void store(Json& document, const SleepState& state)
{
    document["sleep"] = Json{{"asleep", state.asleep},
                             {"lastSleep", timeOrNull(state.lastSleep)},
                             {"lastWake", timeOrNull(state.lastWake)},
                             {"relativeWakes", state.relativeWakes}};
}

} // namespace

bool MachineState::sleepNow(Time now)
{
    SleepState state = sleepState();
    // Comes before the check of sleepDisabled(): a machine already asleep stays so and keeps its
    // first lastSleep, even if sleep was disabled meanwhile.
    if (state.asleep)
        return true;
    if (sleepDisabled())
        return false;
    state.asleep = true;
    state.lastSleep = unixSeconds(now);
    store(doc_, state);
    setDisplaysAsleep(true);
    return true;
}

void MachineState::wake(Time now)
{
    SleepState state = sleepState();
    const double seconds = unixSeconds(now);
    // Only a real change from asleep to awake stamps lastWake; the steps below run for an awake
    // machine as well.
    if (state.asleep) {
        state.asleep = false;
        state.lastWake = seconds;
    }
    // A wake due exactly now counts as used: at 1000, entries for 990 and 1000 go and 1060 stays.
    std::erase_if(state.relativeWakes, [seconds](double at) { return at <= seconds; });
    store(doc_, state);
    setDisplaysAsleep(false);
}

void MachineState::scheduleRelativeWake(Time now, int seconds)
{
    SleepState state = sleepState();
    state.relativeWakes.push_back(unixSeconds(now) + seconds);
    store(doc_, state);
}

std::optional<double> MachineState::nextScheduledWake() const
{
    const auto wakes = sleepState().relativeWakes;
    if (wakes.empty())
        return std::nullopt;
    // The list is in scheduling order, not time order, hence the search. A wake already past is
    // still returned until wake() removes it.
    return *std::min_element(wakes.begin(), wakes.end());
}

void MachineState::closeLid(Time now)
{
    part("rootDomain")["AppleClamshellState"] = true;
    if (lidSensorReport())
        setLidAngle(0);
    // externalPower() is also true without a battery, so there an external display alone is enough
    // to stay awake.
    const bool clamshellMode = externalConnected() && externalPower();
    if (!clamshellMode)
        sleepNow(now);
}

void MachineState::openLid(Time now)
{
    part("rootDomain")["AppleClamshellState"] = false;
    if (lidSensorReport())
        setLidAngle(openLidAngle);
    wake(now);
}

} // namespace quorvello
