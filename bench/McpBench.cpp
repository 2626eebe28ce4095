// What the MCP server costs an agent: a whole cold process answering the handshake and the tool list, as at the
// start of every agent session, beside the cold start of `quorvello --help`; and the work of one message inside
// the process.
#include "BenchSupport.h"
#include "commands/MCPServer.h"
#include "core/UniqueFd.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quorvello {
namespace {

using bench::BenchHome;

// Runs the executable with the words, writes `input` to it, closes its input and reads its output to the end.
std::string exchange(std::vector<std::string> words, const std::string& input)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    UniqueFd toChild(in[1]), fromChild(out[0]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    words.insert(words.begin(), QUORVELLO_EXE);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failure = ::posix_spawn(&pid, QUORVELLO_EXE, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failure != 0)
        throw std::runtime_error("cannot start " QUORVELLO_EXE);
    if (::write(toChild.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("the input was not taken");
    toChild.reset();
    std::string output;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fromChild.get(), buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

double p95(const std::vector<double>& values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size()))) - 1];
}

// `Quorvello cli mcp` from its start to its exit, answering initialize and tools/list on the way.
void coldHandshake(benchmark::State& state)
{
    BenchHome home;
    const std::string requests =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";
    for (auto _ : state)
        if (std::ranges::count(exchange({"cli", "mcp"}, requests), '\n') != 2)
            state.SkipWithError("not two answers");
}
BENCHMARK(coldHandshake)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(100)->UseRealTime()
    ->ComputeStatistics("p95", p95)->ReportAggregatesOnly();

// `Quorvello cli --help` from its start to its exit: the least a command-line role costs.
void coldHelp(benchmark::State& state)
{
    BenchHome home;
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange({"cli", "--help"}, ""));
}
BENCHMARK(coldHelp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(100)->UseRealTime()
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
