// What the app costs while nothing happens: the installed app, set up and past its first run, on an emulated
// machine of its own with N sleeping processes beside this computer's own, left alone for a minute. Its CPU time over
// that minute (user and system, from its CPU-time clock) is reported as a share of one core, and beside it, measured in
// the same run over the same processes, one minimal scan of them (bench/MinimalScan.h) and the app's CPU time per
// two-second tick in minimal scans.
#include "InstalledApp.h"
#include "MinimalScan.h"
#include "platform/UserDefaults.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

constexpr auto idle = 60s;
constexpr auto tick = 2s;

// The process's CPU time, all its threads' (those that ended included), in seconds: its CPU-time clock counts in
// nanoseconds, where /proc/<pid>/stat counts in clock ticks of 10 ms, as coarse as the figure being measured.
double cpuSeconds(pid_t pid)
{
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

void idleApp(benchmark::State& state)
{
    testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    testing::InstalledApp installed;
    installed.setUp();
    UserDefaults::set("onboardingDone", true);
    std::vector<std::unique_ptr<testing::ChildProcess>> others;
    // Asleep for longer than the whole run: the children's own default minute would end within the measurement.
    for (int i = 0; i < state.range(0); ++i)
        others.push_back(std::make_unique<testing::ChildProcess>(std::vector<std::string>{"/bin/sleep", "3600"}));
    const auto app = installed.startActive();
    // Past the start-up and its first slow checks.
    std::this_thread::sleep_for(10s);
    for (auto _ : state) {
        const double before = cpuSeconds(app->pid());
        std::this_thread::sleep_for(idle);
        const double seconds = cpuSeconds(app->pid()) - before;
        state.counters["percent_of_a_core"] = 100.0 * seconds / std::chrono::duration<double>(idle).count();
        state.counters["cpu_ms"] = 1000.0 * seconds;
        const double scan = bench::minimalScanMicroseconds();
        state.counters["processes"] = static_cast<double>(bench::minimalScan());
        state.counters["minimal_scan_us"] = scan;
        state.counters["scans_per_tick"] = 1e6 * seconds / static_cast<double>(idle / tick) / scan;
    }
}
BENCHMARK(idleApp)->ArgName("sleepers")->Arg(300)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace quorvello
