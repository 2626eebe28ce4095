// The app's side of the agents' hook events: the event record, reading the files back and the state of one kind.
#include "agents/AgentEvents.h"

#include "core/JsonRead.h"
#include "platform/Procs.h"
#include "platform/StateFiles.h"

#include <algorithm>
#include <system_error>

namespace quorvello {

namespace {

namespace fs = std::filesystem;

// An event file whose time lies further back than this no longer counts.
constexpr double oldestEventSeconds = 172'800;
// A wait that the agent's processes outlasted by more than this was answered: the agent works again.
constexpr double answeredWaitSeconds = 5;
// Work reported and seen neither by its event nor by the processes for longer than this no longer counts.
constexpr double staleWorkSeconds = 1'800;

std::optional<AgentState> stateWord(const Json& value)
{
    return value.is_string() ? fromStoredWord<AgentState>(value.get<std::string>()) : std::nullopt;
}

// Working beats waiting, waiting beats finished, finished beats idle.
int priority(AgentState state)
{
    switch (state) {
    case AgentState::idle: return 0;
    case AgentState::finished: return 1;
    case AgentState::waiting: return 2;
    case AgentState::working: return 3;
    }
    return 0;
}

// The event's process still runs as the same process, and the event is at most two days old.
bool stillCounts(const AgentEvent& event, Time now)
{
    if (event.pid && !Procs::isSame(*event.pid, event.pidStart))
        return false;
    return secondsBetween(fromUnixSeconds(event.at), now) <= oldestEventSeconds;
}

} // namespace

std::optional<AgentEvent> AgentEvent::fromJson(const Json& json)
{
    using namespace JsonRead;
    AgentEvent event;
    auto agent = requiredMember(json, "agent", text);
    auto session = requiredMember(json, "session", text);
    auto state = requiredMember(json, "state", stateWord);
    auto at = requiredMember(json, "at", number);
    if (!agent || !session || !state || !at || !optionalMember(json, "pid", event.pid, whole<std::int32_t>)
        || !optionalMember(json, "pidStart", event.pidStart, whole<std::uint64_t>)
        || !optionalMember(json, "detail", event.detail, text))
        return std::nullopt;
    event.agent = std::move(*agent);
    event.session = std::move(*session);
    event.state = *state;
    event.at = *at;
    return event;
}

Json AgentEvent::toJson() const
{
    Json json = {{"agent", agent}, {"session", session}, {"state", storedWord(state)}, {"at", at}};
    if (pid)
        json["pid"] = *pid;
    if (pidStart)
        json["pidStart"] = *pidStart;
    if (detail)
        json["detail"] = *detail;
    return json;
}

namespace AgentEvents {

fs::path folder()
{
    return StateFiles::dir() / "agent-events";
}

fs::path file(std::string_view agent, std::string_view session)
{
    return folder() / (std::string(agent) + "-" + std::string(session) + ".json");
}

std::optional<AgentEvent> read(const fs::path& file)
{
    const auto text = StateFiles::read(file);
    const auto json = text ? JsonText::parse(*text) : std::nullopt;
    return json ? AgentEvent::fromJson(*json) : std::nullopt;
}

bool announce(DistributedNotifications& notifications)
{
    return notifications.post(changed, Json::object());
}

std::vector<AgentEvent> load(Time now)
{
    std::vector<AgentEvent> kept;
    std::error_code error;
    for (fs::directory_iterator entry(folder(), error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        if (!path.filename().string().ends_with(".json"))
            continue;
        auto event = read(path);
        if (event && stillCounts(*event, now))
            kept.push_back(std::move(*event));
        else
            StateFiles::remove(path);
    }
    return kept;
}

std::optional<Reported> state(std::string_view kind, const std::vector<AgentEvent>& events, Time lastActive, Time now)
{
    std::optional<Reported> result;
    for (const AgentEvent& event : events) {
        if (event.agent != kind)
            continue;
        const Time at = fromUnixSeconds(event.at);
        AgentState effective = event.state;
        if (event.state == AgentState::waiting && secondsBetween(at, lastActive) > answeredWaitSeconds)
            effective = AgentState::working;
        else if (event.state == AgentState::working && secondsBetween(std::max(lastActive, at), now) > staleWorkSeconds)
            continue;
        if (!result || priority(effective) > priority(result->state)
            || (priority(effective) == priority(result->state) && at > result->since))
            result = Reported{effective, at};
    }
    return result;
}

} // namespace AgentEvents
} // namespace quorvello
