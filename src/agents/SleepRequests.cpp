// The requests to stay awake that apps the person runs make through power assertions.
#include "agents/AgentWatcher.h"

#include "core/JsonRead.h"
#include "core/Utf8.h"
#include "host/Host.h"
#include "host/MainBundle.h"
#include "host/SystemPaths.h"
#include "platform/ProcessAssertions.h"
#include "platform/Procs.h"

#include <algorithm>
#include <array>

namespace quorvello {

namespace {

// The assertion types that keep the system awake; those that keep only the display on are not among them.
const std::set<std::string>& blockingTypes()
{
    // Built once, on the first call, and shared by later ones.
    static const std::set<std::string> types = {"PreventUserIdleSystemSleep", "PreventSystemSleep",
                                                "NoIdleSleepAssertion"};
    return types;
}

// The system's own requesters, never reported.
const std::set<std::string>& ignoredRequesters()
{
    static const std::set<std::string> names = {"powerd", "WindowServer", "coreaudiod", "mds_stores",
                                                "mds",    "loginwindow",  "sharingd",   "bluetoothd"};
    return names;
}

// Words that mark an assertion's name, in lower case, as media or call playback.
constexpr std::array<std::string_view, 10> mediaHints = {"audio",   "video", "media",     "playback", "playing",
                                                         "webrtc", "call",  "wake lock", "music",    "now playing"};

std::optional<std::string> text(const Json& assertion, std::string_view key)
{
    return JsonRead::requiredMember(assertion, key, JsonRead::text);
}

} // namespace

// Filters the power assertions of each holding process by type, then by name, then by the process
// they are for. An empty list also stands for assertions that could not be read, so a caller can't
// tell the two cases apart.
std::vector<SleepBlocker> AgentWatcher::sleepRequests()
{
    std::vector<SleepBlocker> found;
    const auto holders = ProcessAssertions::byProcess();
    if (!holders)
        return found;
    const Time now = Host::current().clock->now();
    std::optional<std::vector<RunningApps::App>> apps;
    for (const auto& [holder, assertions] : *holders)
        for (const Json& assertion : assertions) {
            // The true type is asked for first; the plain one stands in only when that is missing.
            const std::string type =
                text(assertion, "AssertionTrueType").value_or(text(assertion, "AssertType").value_or(""));
            if (!blockingTypes().contains(type))
                continue;
            const auto name = text(assertion, "AssertName");
            const std::string lower = Utf8::lowercased(name.value_or(""));
            // A hint counts wherever it stands in the name, so a short new hint would also match
            // inside longer words. The name is lowered first because the hints are in lower case.
            const auto mentions = [&](std::string_view hint) { return lower.find(hint) != std::string::npos; };
            if (std::ranges::any_of(mediaHints, mentions))
                continue;
            // A process can hold an assertion on behalf of another. The one it is held for is then
            // checked and listed, and the holder only when no other is given.
            const pid_t pid = JsonRead::requiredMember(assertion, "AssertionOnBehalfOfPID", JsonRead::whole<pid_t>)
                                  .value_or(holder);
            const std::string processName = text(assertion, "Process Name").value_or("");
            // The two tests may look at different processes: the first takes the name reported
            // with the assertion, the second the path of the pid chosen above.
            if (ignoredRequesters().contains(processName) || !isUserFacing(pid, processName))
                continue;
            // The running apps are listed at most once per call, and only when an assertion has
            // passed the filters.
            if (!apps)
                apps = Host::current().runningApps->list();
            const auto app = std::ranges::find(*apps, pid, &RunningApps::App::pid);
            std::optional<std::string> shown = app != apps->end() ? app->name : std::nullopt;
            // Reached when the process is not among the running apps or its entry has no name.
            // "/usr/bin/caffeinate" gives "caffeinate".
            if (!shown)
                if (auto path = Procs::path(pid))
                    shown = path->substr(path->rfind('/') + 1);
            // Without a start time the moment of this call stands in, so a later call gives the
            // same assertion a later `since`; sinceUnknown marks that.
            const auto started = JsonRead::requiredMember(assertion, "AssertStartWhen", JsonRead::number);
            found.push_back({.pid = pid,
                             .process = shown.value_or(processName),
                             .name = name.value_or(type),
                             .since = started ? fromUnixSeconds(*started) : now,
                             .sinceUnknown = !started});
        }
    return found;
}

// Accepts a process that runs from an app bundle, unless the bundle's name or place rules it out.
// One whose path or bundle can't be found is refused.
bool AgentWatcher::isUserFacing(pid_t pid, const std::string& processName)
{
    // A command-line tool lies in no app bundle, so the bundle test below would refuse it.
    if (processName == "caffeinate")
        return true;
    const auto path = Procs::path(pid);
    const auto bundle = path ? outermostBundle(*path) : std::nullopt;
    if (!bundle)
        return false;
    // Only the bundle's own folder name is tested, not the folders above it: "Foo Helper.app" is
    // refused, while "Foo.app" in a folder named "Updates" is not.
    const std::string folder = Utf8::lowercased(bundle->substr(bundle->rfind('/') + 1));
    for (const std::string_view word : {"update", "helper", "agent.app"})
        if (folder.find(word) != std::string::npos)
            return false;
    // "/System/Applications/" is not among these prefixes, so apps there still count.
    const std::string named = SystemPaths::named(*bundle);
    return std::ranges::none_of(std::array<std::string_view, 3>{"/System/Library/", "/Library/Apple/", "/usr/"},
                                [&](std::string_view folder) { return named.starts_with(folder); });
}

} // namespace quorvello
