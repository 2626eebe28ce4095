#include "BenchSupport.h"

#include "agents/AgentEvents.h"
#include "agents/FakeAgentSampler.h"
#include "core/VirtualLoop.h"
#include "engine/Engine.h"
#include "host/Host.h"
#include "platform/StateFiles.h"
#include "support/LocalNotifications.h"

#include <benchmark/benchmark.h>

#include <array>

namespace quorvello {
namespace {

// The engine's own share of one agent sampling: a fake sampler finds N sessions of N agent kinds, each kind with
// an event file whose state is working, waiting, finished or idle in turn; the pass reads and checks the event files,
// lays the states over the sessions, stamps the last agent and follows each kind's stretch of work. The process
// scan itself is measured by the agent watcher's benchmarks.
void sampleWatchersOnly(benchmark::State& state)
{
    bench::BenchHome home;
    bench::BenchMachine machine;
    VirtualLoop loop;
    ScopedHost host({.clock = &loop});
    testing::LocalNotifications notifications;
    FakeAgents agents;
    auto engine = Engine::create(loop, loop, notifications, false, std::make_unique<FakeAgentSampler>(agents));
    int waits = 0;
    engine->onNeedsYou = [&](const std::string&) { ++waits; };

    StateFiles::folder("agent-events");
    const auto count = static_cast<int>(state.range(0));
    constexpr std::array states = {AgentState::working, AgentState::waiting, AgentState::finished, AgentState::idle};
    for (int i = 0; i < count; ++i) {
        AgentSession session;
        session.pid = 1000 + i;
        session.kind.id = "agent-" + std::to_string(i);
        session.kind.name = "Agent " + std::to_string(i);
        session.lastActive = loop.now() - std::chrono::seconds(i);
        agents.sessions.push_back(session);
        AgentEvent event;
        event.agent = session.kind.id;
        event.session = "s" + std::to_string(i);
        event.state = states[static_cast<std::size_t>(i) % states.size()];
        event.at = unixSeconds(loop.now()) - i;
        StateFiles::writeAtomically(event.toJson().dump(), AgentEvents::file(event.agent, event.session));
    }
    engine->holding = true;
    for (auto _ : state)
        engine->sampleWatchers();
    state.counters["sessions"] = static_cast<double>(engine->sessions->size());
    state.counters["events"] = static_cast<double>(engine->agentEvents->size());
    benchmark::DoNotOptimize(waits);
}
BENCHMARK(sampleWatchersOnly)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
