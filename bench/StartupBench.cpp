// What a command-line role's process costs, from its start to its exit, beside /bin/true: `--help`, the least a
// role costs, and `event claude-code` with no input, as Claude Code runs it on every hook. Median and p95 of 200
// starts, with the process's peak resident set. (`status` waits for an app to answer: AppStartBench.cpp measures it
// against one.)
#include "BenchSupport.h"
#include "WholeProcess.h"
#include "platform/Setup.h"
#include "support/TempMachine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace quorvello {
namespace {

void wholeProcess(benchmark::State& state, const std::vector<std::string>& argv)
{
    bench::BenchHome home;
    state.counters["peak_rss_KiB"] = static_cast<double>(bench::peakResidentKiB(argv));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::runWhole(argv, ""));
}
BENCHMARK_CAPTURE(wholeProcess, binTrue, std::vector<std::string>{"/bin/true"})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->UseRealTime()
    ->ComputeStatistics("p95", bench::p95)->ReportAggregatesOnly();
BENCHMARK_CAPTURE(wholeProcess, help, std::vector<std::string>{QUORVELLO_EXE, "cli", "--help"})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->UseRealTime()
    ->ComputeStatistics("p95", bench::p95)->ReportAggregatesOnly();
BENCHMARK_CAPTURE(wholeProcess, hookEvent, std::vector<std::string>{QUORVELLO_EXE, "cli", "event", "claude-code"})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->UseRealTime()
    ->ComputeStatistics("p95", bench::p95)->ReportAggregatesOnly();

// The start-up's sudo probes against the complete rule, through the machine's sudo: the four questions one after
// another, as sudoReady() and wakeReady() ask them, and in one round at once.
void sudoProbes(benchmark::State& state, bool oneRound)
{
    testing::TempMachine machine;
    machine.installRule(Setup::sudoersText(Setup::ruleUser()));
    for (auto _ : state) {
        if (oneRound) {
            benchmark::DoNotOptimize(Setup::sudoReadiness(true));
        } else {
            benchmark::DoNotOptimize(Setup::sudoReady());
            benchmark::DoNotOptimize(Setup::wakeReady());
        }
    }
}
BENCHMARK_CAPTURE(sudoProbes, oneByOne, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sudoProbes, oneRound, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorvello
