#include "BenchSupport.h"
#include "core/VirtualLoop.h"
#include "platform/ConfigWatcher.h"
#include "platform/Heartbeat.h"
#include "platform/StateFiles.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

using bench::BenchHome;

// The heartbeat of every tick.
void beat(benchmark::State& state)
{
    BenchHome home;
    Heartbeat::Beater heart;
    for (auto _ : state)
        heart.beat();
}
BENCHMARK(beat)->Unit(benchmark::kMicrosecond);

// What the config-file watcher costs for a change of another file of the state folder (the heartbeat, every
// tick): one batch of notices read, none of them for it.
void watchOtherChange(benchmark::State& state)
{
    BenchHome home;
    VirtualLoop loop;
    ConfigWatcher watcher(loop, [] {});
    watcher.start();
    const auto alive = StateFiles::file("alive");
    for (auto _ : state) {
        StateFiles::touch(alive);
        loop.runReady();
    }
}
BENCHMARK(watchOtherChange)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
