/*
 * Keeps a list of assertions for each holding process id and clears out those whose process has
 * ended. An entry is tied to its holder by pid and start time together, so a later process that
 * reuses the pid does not keep it alive. Creating prunes first and then appends, while listing
 * prunes a copy, so a reader leaves the state it was given unchanged.
 */
#include "machine/Assertions.h"

#include "core/Numbers.h"
#include "host/ProcFs.h"

namespace quorvello::Assertions {

namespace {

// The holder is gone: its start time was recorded and no process with that pid and start time runs now (one that
// has ended and waits to be collected is gone).
bool holderGone(const std::string& pidText, const Json& assertion)
{
    auto start = assertion.find("OwnerStart");
    // Without a recorded start time there is nothing to compare with a process, so the assertion
    // stays until release() ends it.
    if (start == assertion.end() || !start->is_number_unsigned())
        return false;
    auto pid = Numbers::parseInteger(pidText);
    return !pid || !ProcFs::isSame(static_cast<pid_t>(*pid), start->get<std::uint64_t>());
}

std::uint32_t nextId(MachineState& state)
{
    Json& next = state.json()["nextAssertionId"];
    std::uint32_t id = next.is_number_unsigned() ? next.get<std::uint32_t>() : 1;
    // Id 0 is not given out: after 4294967295 the unsigned sum below wraps to 0, is stored, and
    // becomes 1 on the next call.
    if (id == 0)
        id = 1;
    next = id + 1;
    return id;
}

} // namespace

std::optional<std::uint32_t> create(MachineState& state, const Request& request, Time now)
{
    if (state.knob("assertion.create"))
        return std::nullopt;
    prune(state);
    const auto holder = ProcFs::info(request.pid);
    Json assertion = {
        {"AssertionId", nextId(state)},
        {"AssertType", request.type},
        {"AssertName", request.name},
        {"Process Name", request.processName.empty() && holder ? holder->name : request.processName},
    };
    if (request.level)
        assertion["AssertLevel"] = *request.level;
    if (!request.sinceUnknown)
        assertion["AssertStartWhen"] = unixSeconds(request.since.value_or(now));
    if (request.onBehalfOf)
        assertion["AssertionOnBehalfOfPID"] = *request.onBehalfOf;
    if (!request.resources.empty())
        assertion["ResourcesUsed"] = request.resources;
    if (holder)
        assertion["OwnerStart"] = holder->start;
    const std::uint32_t id = assertion["AssertionId"];
    Json& list = state.part("assertions")[Numbers::integer(request.pid)];
    // For a pid's first assertion the lookup has just added the key with a null value, which
    // becomes a list here.
    if (!list.is_array())
        list = Json::array();
    list.push_back(std::move(assertion));
    return id;
}

bool release(MachineState& state, std::uint32_t id)
{
    bool found = false;
    Json& byPid = state.part("assertions");
    for (auto entry = byPid.begin(); entry != byPid.end();) {
        if (entry->is_array())
            for (auto it = entry->begin(); it != entry->end();) {
                if (it->is_object() && it->value("AssertionId", Json()) == id) {
                    it = entry->erase(it);
                    found = true;
                } else {
                    ++it;
                }
            }
        // A pid without assertions loses its key too. erase() returns the following entry, so the
        // loop steps on by itself only when it has erased nothing.
        if (entry->is_array() && entry->empty())
            entry = byPid.erase(entry);
        else
            ++entry;
    }
    return found;
}

void prune(MachineState& state)
{
    Json& byPid = state.part("assertions");
    for (auto entry = byPid.begin(); entry != byPid.end();) {
        if (entry->is_array())
            std::erase_if(entry->get_ref<Json::array_t&>(),
                          [&](const Json& assertion) { return holderGone(entry.key(), assertion); });
        if (entry->is_array() && entry->empty())
            entry = byPid.erase(entry);
        else
            ++entry;
    }
}

Json byProcess(const MachineState& state)
{
    auto held = state.json().find("assertions");
    // prune() needs a state it can change, so just this one part is copied into a temporary one.
    MachineState live(Json{{"assertions", held == state.json().end() ? Json::object() : *held}});
    prune(live);
    return live.part("assertions");
}

} // namespace quorvello::Assertions
