#include "platform/BackgroundWork.h"
#include "platform/Procs.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

// One scan over this machine's real /proc, as the lid-closed session makes it each time it applies its targets:
// a path and a parent per process, the device trees, and the assertion query.
void scanRealProcesses(benchmark::State& state)
{
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto all = Procs::allPids();
        processes = all.size();
        benchmark::DoNotOptimize(BackgroundWork::scan(all));
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(scanRealProcesses)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
