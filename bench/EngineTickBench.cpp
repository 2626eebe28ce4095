#include "BenchEngine.h"
#include "BenchSupport.h"
#include "MinimalScan.h"
#include "core/VirtualLoop.h"
#include "engine/Engine.h"
#include "host/Fakes.h"
#include "support/ChildProcess.h"
#include "support/LocalNotifications.h"
#include "support/TempMachine.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <memory>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// One tick of an active engine that keeps nothing awake, on an emulated machine with its lid open: the heartbeat,
// the lid, the hold marker's absence and, every fifth tick, the hotspot and the slow checks, then the decision.
// Ticks run on virtual time, 2 s each; the host's network and thermal state are fakes.
void tick(benchmark::State& state)
{
    bench::BenchHome home;
    bench::BenchMachine machine;
    bench::BenchEngine on;
    for (auto _ : state)
        on.loop.advance(2s);
    state.counters["ticks"] = on.engine->ticks.get();
}
BENCHMARK(tick)->Unit(benchmark::kMicrosecond);

// One tick with the battery and the per-app energy due, as every tick while the panel is open: the machine's battery
// and power readings, and a sample of every process of this machine's /proc.
void tickWithBatteryAndEnergy(benchmark::State& state)
{
    bench::BenchHome home;
    bench::BenchMachine machine;
    bench::BenchEngine on;
    on.engine->setPanelOpen(true);
    for (auto _ : state)
        on.loop.advance(2s);
    state.counters["apps"] = static_cast<double>(on.engine->apps->size());
}
BENCHMARK(tickWithBatteryAndEnergy)->Unit(benchmark::kMicrosecond);

double processCpuMicroseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The tick at which all of the periodic process work falls due while the lid is closed and the Mac held awake (the
// 120th): the agents sampled with an agent at work (a benchmark's own process named claude, at 5 % of a core), the
// per-app energy, and the lid-closed targets brought up to date, three apps of the benchmark's own that Max Battery
// slows, found recorded after the first time. Over this computer's real /proc; beside it one minimal scan of the
// same processes, and the tick's CPU time in minimal scans.
void tickWithAWorkingAgentAndTheLidClosed(benchmark::State& state)
{
    bench::BenchHome home;
    testing::TempMachine machine;
    machine.allowPmset({"-a disablesleep 1", "-a disablesleep 0", "sleepnow"});
    testing::TempDir bin("quorvello-bench-tick");
    std::filesystem::copy_file(testing::busyProgram(), bin / "claude");
    const testing::ChildProcess agent({(bin / "claude").string(), "5"});
    std::vector<std::unique_ptr<testing::ChildProcess>> apps;
    VirtualLoop loop;
    FakeNetworkMonitor network;
    FakeThermalMonitor thermal;
    FakeRunningApps running;
    for (const char* name : {"Docker", "Ollama", "Postgres"})
        apps.push_back(bench::launchIdleApp(bin.path(), name, running));
    ScopedHost host({.clock = &loop, .network = &network, .thermalMonitor = &thermal, .runningApps = &running});
    testing::LocalNotifications notifications;
    auto engine = Engine::create(loop, loop, notifications, false);
    engine->setupReady = true;
    Config config = engine->config.get();
    config.mode = Mode::on;
    config.preset = Preset::longest;
    engine->apply(config, false);
    machine.control({"lid", "close"});
    const auto due = [&] {
        engine->ticks = 119;
        loop.advance(2s);
    };
    // The first tick finds the lid closed, the second slows the apps.
    due();
    due();
    if (!engine->lidClosed.get() || !engine->holding.get() || engine->touched->size() != apps.size()) {
        state.SkipWithError("the lid is not closed, the Mac not held or the apps not slowed");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuMicroseconds();
        due();
        cpu += processCpuMicroseconds() - before;
    }
    const double scan = bench::minimalScanMicroseconds();
    state.counters["tick_cpu_us"] = cpu / static_cast<double>(state.iterations());
    state.counters["minimal_scan_us"] = scan;
    state.counters["scans_per_tick"] = cpu / static_cast<double>(state.iterations()) / scan;
    state.counters["processes"] = static_cast<double>(bench::minimalScan());
    engine->restoreApps();
}
BENCHMARK(tickWithAWorkingAgentAndTheLidClosed)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvello
