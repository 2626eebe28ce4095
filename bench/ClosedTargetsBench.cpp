#include "BenchSupport.h"
#include "PerProcess.h"

#include "core/VirtualLoop.h"
#include "engine/Engine.h"
#include "host/Fakes.h"
#include "platform/Procs.h"
#include "support/ChildProcess.h"
#include "support/LocalNotifications.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace quorvello {
namespace {

// Fake processes have pids no system gives (above the largest pid_max of 2^22), so that nothing the benchmark does
// could ever reach a real process.
constexpr pid_t firstFakePid = 10'000'000;

void countPerProcess(benchmark::State& state, std::size_t processes, std::size_t targets)
{
    bench::countPerProcess(state, processes);
    state.counters["targets"] = static_cast<double>(targets);
}

// A process table of N processes, as a busy Mac has them: per 100 processes an agent (claude, a node child, a
// compiler), a regular app of ten processes (its main process and nine helpers in its bundle) per 20, a few audio
// holders and one booted simulator device; the rest tools. A hold is tied to the first agent's compiler.
struct SyntheticMac {
    VirtualLoop loop;
    FakeProcessTable table;
    FakeRunningApps running;
    FakePowerAssertions assertions;
    testing::LocalNotifications notifications;
    ScopedHost host;
    std::shared_ptr<Engine> engine;

    explicit SyntheticMac(pid_t count)
        : host({.clock = &loop, .processes = &table, .runningApps = &running, .powerAssertions = &assertions})
    {
        for (pid_t index = 0; index < count; ++index) {
            const pid_t pid = firstFakePid + index;
            FakeProcessTable::Process process;
            process.start = 1'700'000'000'000'000 + static_cast<std::uint64_t>(index);
            const pid_t app = index / 20;
            switch (index % 100) {
            case 0:
                process.path = "/usr/local/bin/claude";
                break;
            case 1:
                process.parent = pid - 1;
                process.path = "/usr/local/bin/node";
                break;
            case 2:
                process.parent = pid - 1;
                process.path = "/usr/bin/clang";
                break;
            case 3:
                process.path = "/Library/Developer/CoreSimulator/bin/launchd_sim";
                break;
            default:
                if (index % 20 < 10) {
                    const std::string bundle = "/Applications/App" + std::to_string(app) + ".app";
                    process.path = bundle + (index % 20 == 0 ? "/Contents/MacOS/App" : "/Contents/Frameworks/Helper");
                    if (index % 20 == 0) {
                        RunningApps::App record;
                        record.pid = pid;
                        record.start = process.start;
                        record.bundleId = "com.example.app" + std::to_string(app);
                        record.bundlePath = bundle;
                        record.name = "App " + std::to_string(app);
                        running.apps.push_back(std::move(record));
                    }
                } else {
                    process.path = "/usr/local/bin/tool" + std::to_string(index % 50);
                }
            }
            process.name = process.path->substr(process.path->rfind('/') + 1, 15);
            table.processes.emplace(pid, std::move(process));
        }
        const Json playing = {{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertName", "playing"},
                              {"ResourcesUsed", {"audio-out"}}};
        for (pid_t index = 15; index < count; index += 500)
            (*assertions.assertions)[std::to_string(firstFakePid + index)].push_back(playing);

        engine = Engine::create(loop, loop, notifications, true);
        Config config = engine->config.get();
        config.preset = Preset::longest;
        config.slowBuildsWhileClosed = true;
        engine->apply(config, false);
        engine->watcher.sample(engine->processes(), {}, true, {});
        Hold hold;
        hold.id = "bench";
        hold.pid = firstFakePid + 2;
        engine->holds = std::vector<Hold>{hold};
    }
};

// Every target already recorded as it is wanted, as in a lid-closed session between two applications: the journal
// holds them all, so an application changes nothing and sends no signal.
void recordAll(Engine& engine)
{
    std::vector<Touched> entries;
    for (const auto& [pid, target] : engine.closedTargets(Preset::longest, {}))
        entries.push_back({pid, target.start, target.path, target.rule == AppRule::pause});
    engine.touched = std::move(entries);
}

void closedTargetsSynthetic(benchmark::State& state)
{
    bench::BenchHome home;
    SyntheticMac mac(static_cast<pid_t>(state.range(0)));
    std::size_t targets = 0;
    for (auto _ : state)
        targets = mac.engine->closedTargets(Preset::longest, {}).size();
    countPerProcess(state, mac.table.processes.size(), targets);
}
BENCHMARK(closedTargetsSynthetic)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void steadyApplySynthetic(benchmark::State& state)
{
    bench::BenchHome home;
    SyntheticMac mac(static_cast<pid_t>(state.range(0)));
    recordAll(*mac.engine);
    const std::size_t recorded = mac.engine->touched->size();
    for (auto _ : state)
        mac.engine->applyClosedTargets(Preset::longest, {});
    if (mac.engine->touched->size() != recorded)
        state.SkipWithError("the journal changed");
    countPerProcess(state, mac.table.processes.size(), recorded);
}
BENCHMARK(steadyApplySynthetic)->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// This computer's real /proc with three apps of the benchmark's own, copies of the idle program in bundles. The
// simulator and audio stages are left out: they would find other people's processes on this computer.
struct RealMac {
    testing::TempDir applications{"quorvello-bench-apps"};
    std::vector<std::unique_ptr<testing::ChildProcess>> apps;
    VirtualLoop loop;
    FakeRunningApps running;
    testing::LocalNotifications notifications;
    ScopedHost host{{.clock = &loop, .runningApps = &running}};
    std::shared_ptr<Engine> engine;
    const std::set<std::string> skip = {"simulators", "audio"};

    RealMac()
    {
        for (const char* name : {"Mail", "Slack", "Notes"})
            apps.push_back(bench::launchIdleApp(applications.path(), name, running));
        engine = Engine::create(loop, loop, notifications, true);
        engine->watcher.sample(engine->processes(), {}, true, {});
    }
};

void closedTargetsReal(benchmark::State& state)
{
    bench::BenchHome home;
    RealMac mac;
    std::size_t targets = 0;
    for (auto _ : state)
        targets = mac.engine->closedTargets(Preset::longest, mac.skip).size();
    countPerProcess(state, Procs::allPids().size(), targets);
}
BENCHMARK(closedTargetsReal)->Unit(benchmark::kMicrosecond);

void steadyApplyReal(benchmark::State& state)
{
    bench::BenchHome home;
    RealMac mac;
    // The first application pauses the benchmark's own apps; each one after it finds them all recorded.
    mac.engine->applyClosedTargets(Preset::longest, mac.skip);
    const std::size_t recorded = mac.engine->touched->size();
    for (auto _ : state)
        mac.engine->applyClosedTargets(Preset::longest, mac.skip);
    if (mac.engine->touched->size() != recorded)
        state.SkipWithError("the journal changed");
    countPerProcess(state, Procs::allPids().size(), recorded);
    mac.engine->restoreApps();
}
BENCHMARK(steadyApplyReal)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
