// The recorder of the agents' hook events: one short-lived command-line process per hook call.
#include "agents/AgentEvents.h"

#include "agents/AgentWatcher.h"
#include "core/Utf8.h"
#include "platform/Procs.h"
#include "platform/StateFiles.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace quorvello::AgentEvents {

namespace {

constexpr std::size_t longestAgentName = 32;
constexpr std::size_t longestSession = 64;
// The recorder's parent and five further ancestors.
constexpr int ancestorsLookedAt = 6;
// A finished state that a notification reports began this long before it.
constexpr double finishedNoticeDelay = 60;

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An agent kind's id: 1 to 32 ASCII letters, digits and "-".
bool isAgentName(std::string_view agent)
{
    return !agent.empty() && agent.size() <= longestAgentName
        && std::all_of(agent.begin(), agent.end(), [](char c) { return isAsciiLetterOrDigit(c) || c == '-'; });
}

// The session id's ASCII letters, digits, "-" and "_", in order, at most 64 of them: nothing else can reach the
// file name, which always stays inside the events folder and within the file system's limit.
std::string sessionName(std::string_view id)
{
    std::string kept;
    for (const char c : id) {
        if (kept.size() == longestSession)
            break;
        if (isAsciiLetterOrDigit(c) || c == '-' || c == '_')
            kept += c;
    }
    return kept;
}

// What one hook call reports: the new state, when it began and what a wait waits for.
struct Report {
    AgentState state;
    double at;
    std::optional<std::string> detail = std::nullopt;
};

// A finished state from a notification: since the previous finished state when the session was finished already,
// else since a minute before.
Report finishedBefore(const std::optional<AgentEvent>& previous, double now)
{
    if (previous && previous->state == AgentState::finished)
        return {AgentState::finished, previous->at};
    return {AgentState::finished, now - finishedNoticeDelay};
}

// Claude Code's notifications: a permission or input request is a wait, an idle prompt the end of a turn; others,
// and a message that says neither, report nothing.
std::optional<Report> fromNotification(const Json& hook, const std::optional<AgentEvent>& previous, double now)
{
    constexpr std::array<std::string_view, 3> waits = {"permission_prompt", "elicitation_dialog", "agent_needs_input"};
    const std::string type =
        jsonMember<std::string>(hook, "notification_type").value_or(jsonMember<std::string>(hook, "matcher").value_or(""));
    const std::string message = Utf8::lowercased(jsonMember<std::string>(hook, "message").value_or(""));
    if (std::find(waits.begin(), waits.end(), type) != waits.end())
        return Report{AgentState::waiting, now, type};
    if (type == "idle_prompt")
        return finishedBefore(previous, now);
    if (!type.empty())
        return std::nullopt;
    if (message.find("permission") != std::string::npos || message.find("approve") != std::string::npos)
        return Report{AgentState::waiting, now, "permission_prompt"};
    if (message.find("waiting for your input") != std::string::npos)
        return finishedBefore(previous, now);
    return std::nullopt;
}

// What the hook reports, by its name; nothing for a hook that reports nothing (a start after compacting, any hook
// not handled).
std::optional<Report> fromHook(const Json& hook, const std::optional<AgentEvent>& previous, double now)
{
    const std::string name = jsonMember<std::string>(hook, "hook_event_name").value_or("");
    if (name == "UserPromptSubmit")
        return Report{AgentState::working, now};
    if (name == "Stop")
        return Report{AgentState::finished, now};
    if (name == "SessionStart") {
        if (jsonMember<std::string>(hook, "source") == "compact")
            return std::nullopt;
        return Report{AgentState::idle, now};
    }
    if (name == "Notification")
        return fromNotification(hook, previous, now);
    return std::nullopt;
}

} // namespace

bool record(std::string_view agent, std::string_view input, Time now)
{
    if (!isAgentName(agent))
        return false;
    const auto hook = JsonText::parse(input);
    if (!hook || !hook->is_object())
        return false;
    const std::string session = sessionName(jsonMember<std::string>(*hook, "session_id").value_or("unknown"));
    if (session.empty())
        return false;
    const auto path = file(agent, session);
    if (jsonMember<std::string>(*hook, "hook_event_name") == "SessionEnd") {
        StateFiles::remove(path);
        return true;
    }
    const auto previous = read(path);
    const auto report = fromHook(*hook, previous, unixSeconds(now));
    if (!report)
        return false;

    AgentEvent event{std::string(agent), session, report->state, report->at, std::nullopt, std::nullopt,
                     report->detail};
    if (const auto process = agentProcess(agent, ::getppid())) {
        event.pid = process->pid;
        event.pidStart = process->start;
    } else if (previous) {
        event.pid = previous->pid;
        event.pidStart = previous->pidStart;
    }
    StateFiles::folder("agent-events");
    StateFiles::writeAtomically(JsonText::compact(event.toJson()), path);
    return true;
}

std::optional<AgentProcess> agentProcess(std::string_view kind, pid_t first)
{
    pid_t pid = first;
    for (int looked = 0; looked < ancestorsLookedAt; ++looked) {
        if (pid < 2)
            return std::nullopt;
        const auto path = Procs::path(pid);
        if (!path)
            return std::nullopt;
        if (const auto match = AgentWatcher::match(pid, *path); match && match->id == kind)
            return AgentProcess{pid, Procs::startTime(pid)};
        const auto info = Procs::info(pid);
        if (!info)
            return std::nullopt;
        pid = info->parent;
    }
    return std::nullopt;
}

} // namespace quorvello::AgentEvents
