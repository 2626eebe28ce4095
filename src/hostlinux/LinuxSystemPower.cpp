/*
 * Turns machine changes into sleep and wake calls by comparing the asleep flag before and after.
 * Both registrations go through machineInterest, but the one for system power reads the machine
 * first.
 */
#include "hostlinux/LinuxServices.h"

#include "hostlinux/MachineInterest.h"
#include "machine/Machine.h"

namespace quorvello {

namespace {

// True only on the step from awake to asleep; a change that leaves the flag alone matches neither
// this nor woke().
bool fellAsleep(const MachineState& before, const MachineState& after)
{
    return !before.sleepState().asleep && after.sleepState().asleep;
}

bool woke(const MachineState& before, const MachineState& after)
{
    return before.sleepState().asleep && !after.sleepState().asleep;
}

} // namespace

std::unique_ptr<Registration> LinuxSystemPower::watchWorkspace(Loop& loop, std::function<void()> willSleep,
                                                               std::function<void()> didWake)
{
    auto onChange = [willSleep = std::move(willSleep), didWake = std::move(didWake)](const MachineState& before,
                                                                                     const MachineState& after) {
        // The two steps exclude each other, so one change makes at most one call.
        if (fellAsleep(before, after))
            willSleep();
        else if (woke(before, after))
            didWake();
    };
    return machineInterest(Machine::current(), loop, std::move(onChange));
}

std::unique_ptr<Registration> LinuxSystemPower::registerForSystemPower(Loop& loop, std::function<void()> onPoweredOn)
{
    Machine machine = Machine::current();
    auto state = machine.read();
    // An unreadable machine is refused here just as a set knob is; watchWorkspace makes no such
    // check of its own.
    if (!state || state->knob("powerEvents.register"))
        return nullptr;
    auto onChange = [onPoweredOn = std::move(onPoweredOn)](const MachineState& before, const MachineState& after) {
        if (woke(before, after))
            onPoweredOn();
    };
    return machineInterest(std::move(machine), loop, std::move(onChange));
}

} // namespace quorvello
