/*
 * Looks up single root-domain properties in the cached state, and watches them by comparing the
 * whole "rootDomain" value before and after a machine change.
 */
#include "hostlinux/LinuxServices.h"

#include "hostlinux/MachineInterest.h"
#include "machine/Machine.h"
#include "machine/StateCache.h"

namespace quorvello {

namespace {

Json rootDomainOf(const MachineState& state)
{
    // A state without the key gives null, so two such states compare equal, while the object
    // appearing or vanishing counts as a change.
    return state.json().value("rootDomain", Json());
}

} // namespace

std::optional<Json> LinuxPowerManagement::rootDomain(std::string_view key)
{
    auto state = StateCache::current();
    const Json* value = state ? state->rootDomain(key) : nullptr;
    // The registry has no null: a null property is a missing one.
    if (!value || value->is_null())
        return std::nullopt;
    return *value;
}

std::unique_ptr<Registration> LinuxPowerManagement::watchRootDomain(Loop& loop, std::function<void()> onMessage)
{
    Machine machine = Machine::current();
    auto state = machine.read();
    // The knob is checked here when a watch is asked for, and not again in onChange.
    if (!state || state->knob("lidWatcher.register"))
        return nullptr;
    auto onChange = [onMessage = std::move(onMessage)](const MachineState& before, const MachineState& after) {
        if (rootDomainOf(before) != rootDomainOf(after))
            onMessage();
    };
    return machineInterest(std::move(machine), loop, std::move(onChange));
}

} // namespace quorvello
