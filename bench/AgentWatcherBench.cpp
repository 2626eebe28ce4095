#include "BenchSupport.h"
#include "PerProcess.h"

#include "agents/AgentWatcher.h"
#include "agents/Transcripts.h"
#include "core/VirtualLoop.h"
#include "host/Fakes.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <span>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// One sample after the first, five seconds of virtual time later, over a new pass, so that every tree's energy is
// compared.
void sampleEvery(benchmark::State& state, VirtualLoop& clock, std::size_t processes)
{
    ProcessPass pass;
    AgentWatcher watcher(2s);
    const std::vector<WatchedApp> watched = {{"/Applications/App7.app", "App 7"}};
    watcher.sample(pass.now(), watched, true, {});
    std::size_t sessions = 0;
    for (auto _ : state) {
        clock.advance(5s);
        watcher.sample(pass.now(), watched, true, {});
        sessions = watcher.sessions().size();
        benchmark::DoNotOptimize(sessions);
    }
    bench::countPerProcess(state, processes);
    state.counters["sessions"] = static_cast<double>(sessions);
}

// Over this machine's real /proc, with N agent trees of the benchmark's own (of claude, codex and gemini, each with a
// child). Without any there is no tree to follow, as on a machine where no agent runs.
void watchRealProcesses(benchmark::State& state)
{
    bench::BenchHome home;
    testing::TempDir bin("quorvello-bench-agents");
    std::vector<std::unique_ptr<testing::ChildProcess>> agents;
    const std::vector<const char*> names = {"claude", "codex", "gemini"};
    for (const char* name : std::span(names).first(static_cast<std::size_t>(state.range(0)))) {
        const auto agent = bin / name;
        std::filesystem::copy_file(testing::idleProgram(), agent);
        agents.push_back(std::make_unique<testing::ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c", "'" + agent.string() + "' & exec '" + agent.string() + "'"}));
    }
    VirtualLoop clock;
    ScopedHost host({.clock = &clock});
    sampleEvery(state, clock, Procs::allPids().size());
}
BENCHMARK(watchRealProcesses)->ArgName("agents")->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// Over a process table of N processes: an agent tree (an agent, a node child and a tool) per 100 processes, the
// watched app's processes, the rest apps and tools; two apps ask the system to stay awake.
void watchSyntheticProcesses(benchmark::State& state)
{
    bench::BenchHome home;
    VirtualLoop clock;
    FakeProcessTable table;
    FakeRunningApps apps;
    FakePowerAssertions assertions;
    const auto count = static_cast<pid_t>(state.range(0));
    const std::uint64_t now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch()).count());
    for (pid_t pid = 2; pid < count + 2; ++pid) {
        FakeProcessTable::Process process;
        process.start = now - 3'600'000'000 + static_cast<std::uint64_t>(pid) * 1000;
        switch (pid % 100) {
        case 0:
            process.path = "/usr/local/bin/claude";
            break;
        case 1:
            process.parent = pid - 1;
            process.path = "/usr/local/bin/node";
            process.arguments = {"node", "/usr/local/lib/node_modules/@openai/codex/bin/codex.js"};
            break;
        case 2:
            process.parent = pid - 2;
            process.path = "/usr/bin/cargo";
            break;
        default:
            process.path = pid % 3 == 0 ? "/Applications/App" + std::to_string(pid % 40) + ".app/Contents/MacOS/App"
                                        : "/usr/local/bin/tool" + std::to_string(pid % 200);
        }
        process.name = process.path->substr(process.path->rfind('/') + 1, 15);
        process.energy = static_cast<std::uint64_t>(pid) * 2'500'000;
        table.processes.emplace(pid, std::move(process));
    }
    const Json download = {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "Downloading"}};
    assertions.assertions = Json{{"3", Json::array({download})}, {"6", Json::array({download})}};
    ScopedHost host({.clock = &clock, .processes = &table, .runningApps = &apps, .powerAssertions = &assertions});
    sampleEvery(state, clock, table.processes.size());
}
BENCHMARK(watchSyntheticProcesses)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// One look at a transcript folder of 20,000 entries: 20 project folders of 999 transcripts each.
void walkTranscripts(benchmark::State& state)
{
    testing::TempDir dir("quorvello-bench-transcripts");
    const auto projects = dir / "projects";
    for (int project = 0; project < 20; ++project) {
        const auto folder = projects / ("project-" + std::to_string(project));
        std::filesystem::create_directories(folder);
        for (int file = 0; file < 999; ++file)
            std::ofstream(folder / (std::to_string(file) + ".jsonl"));
    }
    for (auto _ : state) {
        int budget = Transcripts::budget;
        benchmark::DoNotOptimize(Transcripts::newest(projects.string(), Transcripts::depth, budget));
    }
    state.counters["entries"] = 20 * 1000;
}
BENCHMARK(walkTranscripts)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvello
