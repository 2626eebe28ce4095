#pragma once

#include "agents/AgentSampler.h"

namespace quorvello {

// What a fake agent sampler finds, set by a test, and how it was asked.
struct FakeAgents {
    std::vector<AgentSession> sessions;
    std::vector<SleepBlocker> blockers;
    std::set<pid_t> protectedPids;
    std::set<std::string> protectedBundles;

    // The scans so far, and the arguments of the last one.
    int samples = 0;
    std::vector<WatchedApp> watched;
    bool requests = false;
    std::vector<AgentKind> extraKinds;
};

// An agent sampler whose every scan finds what `FakeAgents` holds at that moment; between scans it keeps what the
// last one found, as the process scan does.
class FakeAgentSampler final : public AgentSampler {
public:
    explicit FakeAgentSampler(FakeAgents& agents) : agents_(agents) {}

    void sample(ProcessPass&, const std::vector<WatchedApp>& custom, bool requests,
                const std::vector<AgentKind>& extraKinds) override
    {
        ++agents_.samples;
        agents_.watched = custom;
        agents_.requests = requests;
        agents_.extraKinds = extraKinds;
        found_ = agents_;
    }
    const std::vector<AgentSession>& sessions() const override { return found_.sessions; }
    const std::vector<SleepBlocker>& blockers() const override { return found_.blockers; }
    const std::set<pid_t>& protectedPids() const override { return found_.protectedPids; }
    const std::set<std::string>& protectedBundles() const override { return found_.protectedBundles; }

private:
    FakeAgents& agents_;
    FakeAgents found_;
};

} // namespace quorvello
