/*
 * Turns changes of the machine state into sleep and wake notices. Both registrations compare the
 * states before and after a change, so a change that leaves the asleep flag alone calls nothing.
 */
#include "host/linux/LinuxServices.h"

#include "host/linux/MachineInterest.h"
#include "machine/Machine.h"

namespace quorvello {

namespace {

// The machine went to sleep (`true`) or woke (`false`) between the two states; nothing when it did neither.
std::optional<bool> wentToSleep(const MachineState& before, const MachineState& after)
{
    const bool wasAsleep = before.sleepState().asleep, asleep = after.sleepState().asleep;
    if (wasAsleep == asleep)
        return std::nullopt;
    return asleep;
}

} // namespace

std::unique_ptr<Registration> LinuxSystemPower::watchWorkspace(Loop& loop, std::function<void()> willSleep,
                                                               std::function<void()> didWake)
{
    return machineInterest(Machine::current(), loop,
                           [willSleep = std::move(willSleep), didWake = std::move(didWake)](
                               const MachineState& before, const MachineState& after) {
                               // Tests whether there was a transition at all; the value inside
                               // then tells sleep from wake.
                               if (auto asleep = wentToSleep(before, after))
                                   *asleep ? willSleep() : didWake();
                           });
}

std::unique_ptr<Registration> LinuxSystemPower::registerForSystemPower(Loop& loop, std::function<void()> onPoweredOn)
{
    Machine machine = Machine::current();
    auto state = machine.read();
    // The registration is refused without a machine state or when this knob is on.
    if (!state || state->knob("powerEvents.register"))
        return nullptr;
    return machineInterest(std::move(machine), loop,
                           [onPoweredOn = std::move(onPoweredOn)](const MachineState& before,
                                                                  const MachineState& after) {
                               // Compared with false rather than negated: asleep to awake gives
                               // false and matches, while an unchanged flag gives an empty
                               // optional, which does not equal false.
                               if (wentToSleep(before, after) == false)
                                   onPoweredOn();
                           });
}

} // namespace quorvello
