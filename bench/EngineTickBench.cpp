#include "BenchEngine.h"
#include "BenchSupport.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// One tick of an active engine that keeps nothing awake, on an emulated machine with its lid open: the heartbeat,
// the lid, the hold marker's absence and, every fifth tick, the hotspot and the slow checks, then the decision.
// Ticks run on virtual time, 2 s each; the host's network and thermal state are fakes.
void tick(benchmark::State& state)
{
    bench::BenchHome home;
    bench::BenchMachine machine;
    bench::BenchEngine on;
    for (auto _ : state)
        on.loop.advance(2s);
    state.counters["ticks"] = on.engine->ticks.get();
}
BENCHMARK(tick)->Unit(benchmark::kMicrosecond);

// One tick with the battery and the per-app energy due, as every tick while the panel is open: the machine's battery
// and power readings, and a sample of every process of this machine's /proc.
void tickWithBatteryAndEnergy(benchmark::State& state)
{
    bench::BenchHome home;
    bench::BenchMachine machine;
    bench::BenchEngine on;
    on.engine->setPanelOpen(true);
    for (auto _ : state)
        on.loop.advance(2s);
    state.counters["apps"] = static_cast<double>(on.engine->apps->size());
}
BENCHMARK(tickWithBatteryAndEnergy)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
