/*
 * Answers assertion queries from the cached state and makes changes through the machine's update,
 * whose callback alters the state it is handed. A change counts only once that update returns a
 * value.
 */
#include "hostlinux/LinuxServices.h"

#include "machine/Assertions.h"
#include "machine/StateCache.h"

#include <unistd.h>

#include <chrono>

namespace quorvello {

std::optional<Json> LinuxPowerAssertions::byProcess()
{
    const auto state = StateCache::current();
    // A set knob gives the caller the same answer as a missing state.
    if (!state || state->knob("assertion.query"))
        return std::nullopt;
    return Assertions::byProcess(*state);
}

std::optional<std::uint32_t> LinuxPowerAssertions::create(const std::string& type, int level, const std::string& name)
{
    std::optional<std::uint32_t> id;
    const bool stored = Machine::current().update([&](MachineState& state) {
        Assertions::Request request;
        request.pid = ::getpid();
        request.type = type;
        request.name = name;
        request.level = level;
        id = Assertions::create(state, request, std::chrono::system_clock::now());
    }).has_value();
    // The callback fills in the id before the update's outcome is known, so an id from a failed
    // update is withheld.
    return stored ? id : std::nullopt;
}

bool LinuxPowerAssertions::release(std::uint32_t id)
{
    bool released = false;
    const bool stored =
        Machine::current().update([&](MachineState& state) { released = Assertions::release(state, id); }).has_value();
    return stored && released;
}

} // namespace quorvello
