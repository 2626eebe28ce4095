#include "BenchEngine.h"
#include "BenchSupport.h"
#include "commands/CommandCenter.h"
#include "commands/RecordingControls.h"
#include "commands/RequestReceiver.h"
#include "engine/Engine.h"
#include "support/TempMachine.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

// What the app does for one request of a client that holds the Mac awake and one that lets go again, while other
// holds keep it awake: the request text read, the command run, the reply file and runtime.json written. Sleep is
// switched off once, before the first.
void holdAndRelease(benchmark::State& state)
{
    bench::BenchHome home;
    testing::TempMachine machine;
    machine.allowPmset({"-a disablesleep 1", "-a disablesleep 0"});
    bench::BenchEngine on;
    on.engine->setupReady = true;
    on.engine->addHold("Another client", std::nullopt, std::nullopt, std::nullopt);
    RecordingControls controls(on.loop);
    auto center = CommandCenter::create(on.engine, controls, on.loop);
    RequestReceiver receiver(on.notifications, on.loop,
                             [&](const std::string& cmd, Json args, RequestReceiver::Reply reply) {
                                 center->handle(cmd, std::move(args), std::move(reply));
                             });
    const std::string hold = R"({"id": "A", "cmd": "hold", "args": {"reason": "Build"}})";
    const std::string release = R"({"id": "B", "cmd": "release", "args": {"id": ")";
    for (auto _ : state) {
        receiver.receive(hold);
        receiver.receive(release + on.engine->holds->back().id + R"("}})");
        on.loop.runReady();
    }
}
BENCHMARK(holdAndRelease)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
