// What the app costs while nothing happens: the installed app, set up and past its first run, on an emulated
// machine of its own with N sleeping processes beside this computer's own, left alone for a minute. Its CPU time over
// that minute (user and system, from /proc/<pid>/stat) is reported as a share of one core, and beside it, measured in
// the same run over the same processes, one minimal scan of them (bench/MinimalScan.h) and the app's CPU time per
// two-second tick in minimal scans.
#include "InstalledApp.h"
#include "MinimalScan.h"
#include "platform/UserDefaults.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

constexpr auto idle = 60s;
constexpr auto tick = 2s;

// The process's user and system time, in clock ticks.
long long cpuTicks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return user + system;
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
        const long long before = cpuTicks(app->pid());
        std::this_thread::sleep_for(idle);
        const long long used = cpuTicks(app->pid()) - before;
        const double seconds = static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK));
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
