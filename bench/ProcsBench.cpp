#include "MinimalScan.h"
#include "PerProcess.h"
#include "platform/ProcessPass.h"
#include "platform/Procs.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

// The yardstick: /proc listed, and each process's stat and executable's link read.
void minimalScan(benchmark::State& state)
{
    std::size_t seen = 0;
    for (auto _ : state)
        seen = bench::minimalScan();
    bench::countPerProcess(state, seen);
}
BENCHMARK(minimalScan)->Unit(benchmark::kMicrosecond);

// One scan of every process's identity through the process table.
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
    bench::countPerProcess(state, seen);
}
BENCHMARK(scanAllProcesses)->Unit(benchmark::kMicrosecond);

// A pass after the first over processes that stay: the listing and each executable looked at again; with the
// counters of every process besides, as a tick that samples the per-app energy reads them.
void passOverSteadyProcesses(benchmark::State& state)
{
    const bool counters = state.range(0) != 0;
    ProcessPass processes;
    processes.update();
    for (auto _ : state) {
        processes.update();
        if (counters)
            benchmark::DoNotOptimize(processes.usage(processes.pids()));
    }
    bench::countPerProcess(state, processes.pids().size());
}
BENCHMARK(passOverSteadyProcesses)->ArgName("counters")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
