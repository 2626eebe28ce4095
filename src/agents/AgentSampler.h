#pragma once

#include "agents/AgentKind.h"
#include "agents/AgentSession.h"
#include "agents/SleepBlocker.h"
#include "platform/ProcessPass.h"
#include "platform/WatchedApp.h"

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace quorvello {

// What the engine asks of its agent sampler: a scan now and then, and what the last scan found. The process scan
// (AgentWatcher) is the one the app uses.
class AgentSampler {
public:
    virtual ~AgentSampler() = default;

    // One scan of `processes`. `custom` is the person's watch list, `requests` whether young requests to stay awake count as work,
    // `extraKinds` the custom agents' kinds, matched by executable name before the table. Replaces the sessions,
    // the blockers and the protected processes and bundles.
    virtual void sample(ProcessPass& processes, const std::vector<WatchedApp>& custom, bool requests,
                        const std::vector<AgentKind>& extraKinds) = 0;

    // One session per kind, most recently active first.
    virtual const std::vector<AgentSession>& sessions() const = 0;
    // Requests to stay awake six hours old or older: shown, never counted as work; oldest first.
    virtual const std::vector<SleepBlocker>& blockers() const = 0;
    // Every process of every session's tree, every requester kept as a session, and all their ancestors (pid 2 or
    // more): never paused or slowed.
    virtual const std::set<pid_t>& protectedPids() const = 0;
    // The outermost application bundles of the protected processes that live in one.
    virtual const std::set<std::string>& protectedBundles() const = 0;
};

} // namespace quorvello
