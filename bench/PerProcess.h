#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace quorvello::bench {

// Reports how many processes each iteration went over, and the time it took per process.
inline void countPerProcess(benchmark::State& state, std::size_t processes)
{
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(processes),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

} // namespace quorvello::bench
