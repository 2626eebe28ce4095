/*
 * Passes assertion requests to the host and turns its listing by process into typed holders. The
 * listing is checked entry by entry before anything is converted, while creating and releasing go
 * straight through.
 */
#include "platform/ProcessAssertions.h"

#include "core/Numbers.h"
#include "host/Host.h"

#include <algorithm>
#include <utility>

namespace quorvello::ProcessAssertions {

namespace {

// The level of an assertion in force.
constexpr int on = 255;

} // namespace

std::optional<std::vector<Holder>> byProcess()
{
    const auto answer = Host::current().powerAssertions->byProcess();
    if (!answer || !answer->is_object())
        return std::nullopt;
    std::vector<Holder> holders;
    for (const auto& [key, list] : answer->items()) {
        const auto pid = Numbers::parseInteger(key);
        // One malformed entry discards the whole answer, so a caller never takes a partial list
        // for a full one. The range is checked before the cast narrows the number. An empty list
        // passes and gives a holder without assertions.
        if (!pid || !std::in_range<pid_t>(*pid) || !list.is_array()
            || !std::ranges::all_of(list, [](const Json& assertion) { return assertion.is_object(); }))
            return std::nullopt;
        holders.push_back({static_cast<pid_t>(*pid), list.get<std::vector<Json>>()});
    }
    return holders;
}

std::optional<std::uint32_t> create(const std::string& type, const std::string& name)
{
    return Host::current().powerAssertions->create(type, on, name);
}

void release(std::uint32_t id)
{
    Host::current().powerAssertions->release(id);
}

} // namespace quorvello::ProcessAssertions
