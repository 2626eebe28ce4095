// Another client's `status` while one peer floods the app: the installed app, set up, on an emulated machine of its
// own, and 300,000 requests posted on one connection as fast as the bus takes them, or the title of the app's item in
// the desktop's tray over the bus read for 20 s as fast as the bus takes the calls. Reported: how long the flood took,
// how many statuses were asked one after another meanwhile and the median, p95 and slowest of them (each waits a
// second for its energy reading), the longest gap between heartbeats, and the app's CPU time over the flood as a share
// of one core; for the reads, how many were answered and the app's resident set before, at its peak and after.
#include "InstalledApp.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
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

// The resident set of the process, or its peak (`field` "VmRSS" or "VmHWM"), in KiB.
long residentKiB(pid_t pid, const std::string& field)
{
    std::istringstream status(testing::readText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

// The installed app, set up, offscreen, on an emulated machine of its own.
struct FloodedApp {
    FloodedApp()
    {
        installed.setUp();
        app = installed.startActive();
    }

    testing::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    testing::InstalledApp installed;
    std::unique_ptr<testing::ChildProcess> app;
};

// Statuses asked one after another by another client while `flooding` holds, the longest gap between heartbeats and
// the app's CPU time meanwhile, as the benchmark's counters.
void measure(benchmark::State& state, const testing::InstalledApp& installed, pid_t app,
             const std::function<bool()>& flooding)
{
    std::atomic<bool> watching = true;
    std::vector<long long> beats;
    std::thread heartbeat([&] { beats = testing::InstalledApp::beatsWhile([&] { return watching.load(); }); });
    const double cpuBefore = cpuSeconds(app);
    const auto started = Clock::now();
    std::vector<double> took;
    while (took.empty() || flooding()) {
        const auto asked = Clock::now();
        installed.cli({"status"});
        took.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
    }
    const double flood = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = cpuSeconds(app) - cpuBefore;
    watching = false;
    heartbeat.join();
    long long gap = 0;
    for (std::size_t i = 1; i < beats.size(); ++i)
        gap = std::max(gap, beats[i] - beats[i - 1]);
    std::sort(took.begin(), took.end());
    state.counters["flood_s"] = flood;
    state.counters["statuses"] = static_cast<double>(took.size());
    state.counters["status_median_s"] = took[took.size() / 2];
    state.counters["status_p95_s"] = took[took.size() * 95 / 100];
    state.counters["status_slowest_s"] = took.back();
    state.counters["heartbeat_gap_s"] = static_cast<double>(gap);
    state.counters["app_percent_of_a_core"] = 100.0 * cpu / flood;
}

void statusDuringAFlood(benchmark::State& state)
{
    const FloodedApp flooded;
    for (auto _ : state) {
        testing::ChildProcess flood({QUORVELLO_FLOOD_EXE, "300000", "release", R"({"id": "none"})"});
        measure(state, flooded.installed, flooded.app->pid(), [&] { return flood.state() != "Z"; });
    }
}
BENCHMARK(statusDuringAFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same while a peer reads the title of the app's item in the desktop's tray over the bus for 20 s, as fast as the
// bus takes the calls, with the reads answered, and the app's resident set before, at its peak and after.
void statusDuringAReadFloodOfTheItem(benchmark::State& state)
{
    const FloodedApp flooded;
    const pid_t app = flooded.app->pid();
    for (auto _ : state) {
        const long before = residentKiB(app, "VmRSS");
        auto flood = std::async(std::launch::async, [&] {
            return testing::runProgram({QUORVELLO_READ_FLOOD, testing::InstalledApp::busItem(app),
                                        "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Title", "20"});
        });
        measure(state, flooded.installed, app, [&] { return flood.wait_for(0s) != std::future_status::ready; });
        std::istringstream counts(flood.get().out);
        double answered = 0;
        double failed = 0;
        counts >> answered >> failed;
        state.counters["reads_answered"] = answered;
        state.counters["reads_failed"] = failed;
        state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024;
        state.counters["rss_peak_MiB"] = static_cast<double>(residentKiB(app, "VmHWM")) / 1024;
        state.counters["rss_after_MiB"] = static_cast<double>(residentKiB(app, "VmRSS")) / 1024;
    }
}
BENCHMARK(statusDuringAReadFloodOfTheItem)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace quorvello
