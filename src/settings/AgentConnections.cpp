/*
 * Starts the agent checks and connects on `work_` and puts their results into the observed fields;
 * a finished connect always starts another check.
 */
#include "settings/AgentConnections.h"

namespace quorvello {

AgentConnections::AgentConnections(AppServices& services, Loop& loop, OffLoopWork::Start start)
    : services_(services), changes_(loop), work_(loop, std::move(start))
{
}

void AgentConnections::reload()
{
    // If check 2 starts while check 1 still runs, `checks_` is 2 and the result of check 1 is
    // dropped.
    const std::uint64_t check = ++checks_;
    work_.run(services_.agentCheck(), [this, check](AgentConnect::Links found) {
        if (check == checks_)
            links = found;
    });
}

void AgentConnections::connect(AgentConnect::Agent agent)
{
    if (working.get())
        return;
    working = true;
    note = "Connecting " + std::string(AgentConnect::title(agent)) + "…";
    work_.run(services_.agentConnect(agent), [this](std::string sentence) {
        note = std::move(sentence);
        working = false;
        reload();
    });
}

} // namespace quorvello
