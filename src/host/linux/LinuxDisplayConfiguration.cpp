/*
 * Answers both display queries by filtering the machine state's displays, keeping their order. A
 * display that is online but not enabled appears in onlineDisplays() and not in screens().
 */
#include "host/linux/LinuxServices.h"

#include "machine/Machine.h"

namespace quorvello {

namespace {

// The machine's displays that pass `listed`; nothing without a machine.
template <typename Listed>
std::optional<std::vector<ListedDisplay>> displaysWhere(Listed listed)
{
    auto state = Machine::current().read();
    if (!state)
        return std::nullopt;
    std::vector<ListedDisplay> result;
    for (const Display& display : state->displays())
        if (listed(display))
            result.push_back({display.id, display.builtIn});
    return result;
}

} // namespace

std::optional<std::vector<ListedDisplay>> LinuxDisplayConfiguration::onlineDisplays()
{
    return displaysWhere([](const Display& display) { return display.online; });
}

std::vector<ListedDisplay> LinuxDisplayConfiguration::screens()
{
    // Without a machine state this gives an empty list, whereas onlineDisplays() gives nothing,
    // which its caller can tell from having no displays.
    return displaysWhere([](const Display& display) { return display.online && display.enabled; }).value_or(
        std::vector<ListedDisplay>{});
}

} // namespace quorvello
