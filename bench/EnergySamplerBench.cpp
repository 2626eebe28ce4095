#include "PerProcess.h"
#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/EnergySampler.h"
#include "platform/Procs.h"

#include <benchmark/benchmark.h>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// One sample after the first, a second of virtual time later, over a new pass, so that every process goes all the way
// through: the listing, its executable looked at again, counters, app and name (cached), grouping and sorting.
void sampleEvery(benchmark::State& state, VirtualLoop& clock, std::size_t processes)
{
    ProcessPass pass;
    EnergySampler sampler;
    sampler.sample(pass.now());
    std::size_t apps = 0;
    for (auto _ : state) {
        clock.advance(1s);
        apps = sampler.sample(pass.now()).size();
        benchmark::DoNotOptimize(apps);
    }
    bench::countPerProcess(state, processes);
    state.counters["apps"] = static_cast<double>(apps);
}

// Over this machine's real /proc.
void sampleRealProcesses(benchmark::State& state)
{
    VirtualLoop clock;
    ScopedHost host({.clock = &clock});
    sampleEvery(state, clock, Procs::allPids().size());
}
BENCHMARK(sampleRealProcesses)->Unit(benchmark::kMicrosecond);

// Over a process table of N processes: a third of them in 40 application bundles, the rest 200 executables.
void sampleSyntheticProcesses(benchmark::State& state)
{
    VirtualLoop clock;
    FakeProcessTable table;
    const auto count = static_cast<pid_t>(state.range(0));
    for (pid_t pid = 2; pid < count + 2; ++pid) {
        FakeProcessTable::Process process;
        process.start = static_cast<std::uint64_t>(pid);
        process.path = pid % 3 == 0 ? "/Applications/App" + std::to_string(pid % 40) + ".app/Contents/MacOS/App"
                                    : "/usr/local/bin/tool" + std::to_string(pid % 200);
        process.cpu = static_cast<std::uint64_t>(pid) * 1'000'000;
        process.energy = static_cast<std::uint64_t>(pid) * 2'500'000;
        table.processes.emplace(pid, std::move(process));
    }
    ScopedHost host({.clock = &clock, .processes = &table});
    sampleEvery(state, clock, table.processes.size());
}
BENCHMARK(sampleSyntheticProcesses)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
