// What the installed app costs at start and once started: the time from starting its process to its first
// heartbeat (its first tick is due two seconds after the start), and its resident memory once past its first slow
// checks, offscreen and on a virtual X screen; and the peak resident set of `status` answered by it. The app is set
// up and past its first run, on an emulated machine and a session bus of its own.
#include "InstalledApp.h"
#include "WholeProcess.h"
#include "platform/Heartbeat.h"
#include "platform/Procs.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/VirtualScreen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// The app past its start-up, the first round of the slow checks (tick 5) and its first energy sample (tick 15).
constexpr auto settled = 40s;
// Long enough for the panel or the settings page to show and for the panel's first refreshes.
constexpr auto panelShown = 5s;

// One line's number of /proc/<pid>/status, in KiB.
long statusKiB(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":"))
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

struct ReadyApp {
    testing::InstalledApp installed;
    // The virtual screen the app shows on; nothing offscreen.
    const testing::VirtualScreen* screen = nullptr;

    ReadyApp() { installed.setUpAndOnboard(); }

    // Starts the app and gives the time from its start to its first heartbeat; nothing when it did not beat.
    std::optional<Seconds> startToBeat(std::unique_ptr<testing::ChildProcess>& app) const
    {
        StateFiles::remove(Heartbeat::file());
        const auto started = std::chrono::steady_clock::now();
        app = installed.start();
        while (std::chrono::steady_clock::now() - started < 20s) {
            if (testing::InstalledApp::activePid() == app->pid())
                return std::chrono::steady_clock::now() - started;
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }
};

void startToFirstHeartbeat(benchmark::State& state, const ReadyApp& app)
{
    for (auto _ : state) {
        std::unique_ptr<testing::ChildProcess> running;
        const auto took = app.startToBeat(running);
        if (!took) {
            state.SkipWithError("the app did not beat");
            return;
        }
        state.SetIterationTime(took->count());
    }
}

// The app started and beating; nothing, with the benchmark skipped, when it did not beat.
std::unique_ptr<testing::ChildProcess> started(benchmark::State& state, const ReadyApp& app)
{
    std::unique_ptr<testing::ChildProcess> running;
    if (app.startToBeat(running))
        return running;
    state.SkipWithError("the app did not beat");
    return nullptr;
}

// The app's resident set (VmRSS) and its high-water mark (VmHWM) once it has settled, with `sleepers` sleeping
// processes beside this computer's own; then, the panel and the settings page opened once, the same again; and on a
// screen, once they were closed again.
void residentOnceSettled(benchmark::State& state, const ReadyApp& app, std::int64_t sleepers)
{
    std::vector<std::unique_ptr<testing::ChildProcess>> asleep;
    for (std::int64_t i = 0; i < sleepers; ++i)
        asleep.push_back(std::make_unique<testing::ChildProcess>(std::vector<std::string>{"/bin/sleep", "3600"}));
    for (auto _ : state) {
        const auto running = started(state, app);
        if (!running)
            return;
        std::this_thread::sleep_for(settled);
        state.counters["processes"] = static_cast<double>(Procs::allPids().size());
        state.counters["rss_MiB"] = statusKiB(running->pid(), "VmRSS") / 1024.0;
        state.counters["peak_MiB"] = statusKiB(running->pid(), "VmHWM") / 1024.0;
        testing::InstalledApp::post("busctl", testing::InstalledApp::request("bench-panel", "open"));
        std::this_thread::sleep_for(panelShown);
        testing::InstalledApp::post("busctl", testing::InstalledApp::request("bench-settings", "settings"));
        std::this_thread::sleep_for(panelShown);
        state.counters["opened_rss_MiB"] = statusKiB(running->pid(), "VmRSS") / 1024.0;
        state.counters["opened_peak_MiB"] = statusKiB(running->pid(), "VmHWM") / 1024.0;
        // On a screen, as a person closes them: Esc back to the panel, a click on the strip at the top right.
        if (app.screen) {
            app.screen->press("Escape");
            std::this_thread::sleep_for(1s);
            app.screen->click(1265, 12);
            std::this_thread::sleep_for(panelShown);
            state.counters["closed_rss_MiB"] = statusKiB(running->pid(), "VmRSS") / 1024.0;
        }
    }
}

void statusAnsweredByIt(benchmark::State& state, const ReadyApp& app)
{
    const auto running = started(state, app);
    if (!running)
        return;
    for (auto _ : state)
        state.counters["peak_rss_KiB"] =
            static_cast<double>(bench::peakResidentKiB({app.installed.executable(), "cli", "status"}));
}

using Measure = void (*)(benchmark::State&, const ReadyApp&);

// The measurement of the app without a display, or on a virtual X screen of its own.
void app(benchmark::State& state, bool onScreen, Measure measure)
{
    std::optional<testing::VirtualScreen> screen;
    if (onScreen)
        screen.emplace();
    // As a person without assistive technology runs it: the tests' screen turns Qt's accessibility on.
    testing::ScopedEnv withoutAssistance("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt);
    testing::ScopedEnv platform("QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen");
    ReadyApp ready;
    ready.screen = screen ? &*screen : nullptr;
    measure(state, ready);
}
BENCHMARK_CAPTURE(app, startToFirstHeartbeatOffscreen, false, startToFirstHeartbeat)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)->UseManualTime();
BENCHMARK_CAPTURE(app, startToFirstHeartbeatOnScreen, true, startToFirstHeartbeat)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)->UseManualTime();
// The resident set with 300 or 1,200 sleeping processes beside this computer's own (about 420 and 1,300 in all on a
// quiet computer), offscreen and on a virtual X screen.
void resident(benchmark::State& state, bool onScreen)
{
    app(state, onScreen, [](benchmark::State& each, const ReadyApp& ready) {
        residentOnceSettled(each, ready, each.range(0));
    });
}
BENCHMARK_CAPTURE(resident, offscreen, false)
    ->ArgName("sleepers")->Arg(300)->Arg(1200)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(resident, onScreen, true)
    ->ArgName("sleepers")->Arg(300)->Arg(1200)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(app, statusAnsweredByIt, false, statusAnsweredByIt)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace
} // namespace quorvello

BENCHMARK_MAIN();
