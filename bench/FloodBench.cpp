// Another client's `status` while one sender floods the app: the installed app, set up, on an emulated machine of
// its own, and 300,000 requests posted on one connection as fast as the bus takes them. Reported: how long the
// flood took to post, how many statuses were asked one after another meanwhile and the median, p95 and slowest of
// them (each waits a second for its energy reading), the longest gap between heartbeats, and the app's CPU time over
// the flood as a share of one core.
#include "InstalledApp.h"
#include "platform/Heartbeat.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The process's user and system time, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index >= 14)
            ticks += std::stoll(field);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The longest time between two beats of the heartbeat seen while `watching` holds, in seconds.
long long longestBeatGap(const std::atomic<bool>& watching)
{
    long long last = 0, longest = 0;
    while (watching) {
        std::istringstream beat(testing::readText(Heartbeat::file()));
        long long seconds = 0;
        if (beat >> seconds && seconds != last) {
            if (last != 0)
                longest = std::max(longest, seconds - last);
            last = seconds;
        }
        std::this_thread::sleep_for(100ms);
    }
    return longest;
}

void statusDuringAFlood(benchmark::State& state)
{
    testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    testing::InstalledApp installed;
    installed.setUp();
    const auto app = installed.startActive();
    for (auto _ : state) {
        std::atomic<bool> watching = true;
        long long gap = 0;
        std::thread heartbeat([&] { gap = longestBeatGap(watching); });
        const double cpuBefore = cpuSeconds(app->pid());
        const auto started = Clock::now();
        testing::ChildProcess flood({QUORVELLO_FLOOD_EXE, "300000", "release", R"({"id": "none"})"});
        std::vector<double> took;
        while (took.empty() || flood.state() != "Z") {
            const auto asked = Clock::now();
            installed.cli({"status"});
            took.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
        }
        flood.exitStatus(600);
        const double posting = std::chrono::duration<double>(Clock::now() - started).count();
        const double cpu = cpuSeconds(app->pid()) - cpuBefore;
        watching = false;
        heartbeat.join();
        std::sort(took.begin(), took.end());
        state.counters["flood_s"] = posting;
        state.counters["statuses"] = static_cast<double>(took.size());
        state.counters["status_median_s"] = took[took.size() / 2];
        state.counters["status_p95_s"] = took[took.size() * 95 / 100];
        state.counters["status_slowest_s"] = took.back();
        state.counters["heartbeat_gap_s"] = static_cast<double>(gap);
        state.counters["app_percent_of_a_core"] = 100.0 * cpu / posting;
    }
}
BENCHMARK(statusDuringAFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace quorvello
