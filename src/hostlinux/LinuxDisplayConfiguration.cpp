/*
 * Answers questions about displays from the cached machine state and makes changes through
 * Machine::update(). A change runs in a callback on the state and hands its result out through a
 * captured variable, whose first value stands when the callback does not run. Watching compares
 * the displays before and after each change of the machine that it is told of.
 */
#include "hostlinux/LinuxServices.h"

#include "hostlinux/MachineInterest.h"
#include "machine/Knobs.h"
#include "machine/Machine.h"
#include "machine/StateCache.h"

namespace quorvello {

namespace {

// The machine's displays that pass `listed`; nothing without a machine.
template <typename Listed>
std::optional<std::vector<ListedDisplay>> displaysWhere(Listed listed)
{
    auto state = StateCache::current();
    if (!state)
        return std::nullopt;
    std::vector<ListedDisplay> result;
    for (const Display& display : state->displays())
        if (listed(display))
            result.push_back({display.id, display.builtIn});
    return result;
}

// The function of the display knob `knob` exists on the machine; not without a machine.
bool present(std::string_view knob)
{
    auto state = StateCache::current();
    return state && !Knobs::missing(*state, knob);
}

} // namespace

std::optional<std::vector<ListedDisplay>> LinuxDisplayConfiguration::onlineDisplays()
{
    return displaysWhere([](const Display& display) { return display.online; });
}

std::vector<std::optional<DisplayNotch>> LinuxDisplayConfiguration::notches()
{
    // One entry for each online display, in the order of onlineDisplays(), so that the two lists
    // match by index while the state stays the same.
    std::vector<std::optional<DisplayNotch>> result;
    if (auto state = StateCache::current())
        for (const Display& display : state->displays())
            if (display.online)
                result.push_back(state->displayNotch(display.id));
    return result;
}

std::vector<ListedDisplay> LinuxDisplayConfiguration::screens()
{
    // Stricter than onlineDisplays(): a display that is online but not enabled is left out.
    // Without a machine the list is empty, where onlineDisplays() gives nothing.
    return displaysWhere([](const Display& display) { return display.online && display.enabled; }).value_or(
        std::vector<ListedDisplay>{});
}

bool LinuxDisplayConfiguration::canSwitchDisplays()
{
    return present("display.configure");
}

int LinuxDisplayConfiguration::switchDisplay(std::uint32_t id, bool on)
{
    // Stays the answer when the update does not get to run the change.
    int result = failure;
    Machine::current().update([&](MachineState& state) { result = state.configureDisplay(id, on); });
    return result;
}

std::optional<float> LinuxDisplayConfiguration::brightness(std::uint32_t id)
{
    auto state = StateCache::current();
    auto level = state ? state->brightness(id) : std::nullopt;
    return level ? std::optional<float>(static_cast<float>(*level)) : std::nullopt;
}

std::optional<int> LinuxDisplayConfiguration::setBrightness(std::uint32_t id, float value)
{
    // Nothing says that the function is missing, or the machine itself; a number says that the
    // change was tried, with 1 left standing if the update never ran it.
    if (!present("brightness.set"))
        return std::nullopt;
    int result = 1;
    Machine::current().update([&](MachineState& state) { result = state.setBrightness(id, value); });
    return result;
}

std::optional<Json> LinuxDisplayConfiguration::currentSession()
{
    auto state = StateCache::current();
    if (!state)
        return std::nullopt;
    // A "session" that is null or of another kind than an object counts as none.
    auto session = state->json().find("session");
    if (session == state->json().end() || !session->is_object())
        return std::nullopt;
    return *session;
}

std::unique_ptr<Registration> LinuxDisplayConfiguration::watchDisplays(Loop& loop, std::function<void()> onChange)
{
    return machineInterest(Machine::current(), loop,
                           [onChange = std::move(onChange)](const MachineState& before, const MachineState& after) {
                               // Changes elsewhere in the state are passed over. A missing
                               // "displays" compares as null, so its coming or going counts as a
                               // change too.
                               if (before.json().value("displays", Json()) != after.json().value("displays", Json()))
                                   onChange();
                           });
}

} // namespace quorvello
