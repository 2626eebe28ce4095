// What the MCP server costs an agent: a whole cold process answering the handshake and the tool list, as at the
// start of every agent session (beside the cold starts of StartupBench.cpp); and the work of one message inside the
// process.
#include "BenchSupport.h"
#include "WholeProcess.h"
#include "commands/MCPServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace quorvello {
namespace {

using bench::BenchHome;
using bench::p95;

// `Quorvello cli mcp` from its start to its exit, answering initialize and tools/list on the way, with the
// process's peak resident set.
void coldHandshake(benchmark::State& state)
{
    BenchHome home;
    const std::string requests =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";
    state.counters["peak_rss_KiB"] =
        static_cast<double>(bench::peakResidentKiB({QUORVELLO_EXE, "cli", "mcp"}, requests));
    for (auto _ : state)
        if (std::ranges::count(bench::runWhole({QUORVELLO_EXE, "cli", "mcp"}, requests), '\n') != 2)
            state.SkipWithError("not two answers");
}
BENCHMARK(coldHandshake)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(100)->UseRealTime()
    ->ComputeStatistics("p95", p95)->ReportAggregatesOnly();

const CLI::Sender answered = [](const std::string&, const Json&, std::chrono::seconds) {
    return Json{{"ok", true}, {"hold", {{"id", "A1B2C3"}, {"reason", "Build"}}}, {"status", "Awake"}};
};

// One line in, its response out, inside a running server.
void dispatch(benchmark::State& state, const std::string& line)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MCPServer::respond(line, answered));
}
BENCHMARK_CAPTURE(dispatch, initialize,
                  std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"x"}})"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dispatch, toolsList, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dispatch, keepAwake,
                  std::string(R"({"jsonrpc":"2.0","id":3,"method":"tools/call",)"
                              R"("params":{"name":"quorvello_keep_awake","arguments":{"reason":"Build"}}})"))
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
