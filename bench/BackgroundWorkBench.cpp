#include "PerProcess.h"
#include "platform/BackgroundWork.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

// One pass over this machine's real /proc and a scan of it, as the lid-closed session makes them each time it applies
// its targets: the pass's listing and executables, the device trees, and the assertion query.
void scanRealProcesses(benchmark::State& state)
{
    ProcessPass processes;
    for (auto _ : state)
        benchmark::DoNotOptimize(BackgroundWork::scan(processes.now()));
    bench::countPerProcess(state, processes.pids().size());
}
BENCHMARK(scanRealProcesses)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
