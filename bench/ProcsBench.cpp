#include "platform/Procs.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

// One scan of every process's identity, as the tick does it.
void scanAllProcesses(benchmark::State& state)
{
    std::size_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (pid_t pid : Procs::allPids())
            if (Procs::info(pid))
                ++seen;
        benchmark::DoNotOptimize(seen);
    }
    state.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(scanAllProcesses)->Unit(benchmark::kMicrosecond);

// The two reads of one process a scan makes: its executable's path, and its parent and start time.
void readOneProcessPath(benchmark::State& state)
{
    const pid_t self = ::getpid();
    for (auto _ : state)
        benchmark::DoNotOptimize(Procs::path(self));
}
BENCHMARK(readOneProcessPath);

void readOneProcessInfo(benchmark::State& state)
{
    const pid_t self = ::getpid();
    for (auto _ : state)
        benchmark::DoNotOptimize(Procs::info(self));
}
BENCHMARK(readOneProcessInfo);

} // namespace
} // namespace quorvello
