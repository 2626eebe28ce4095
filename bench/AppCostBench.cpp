// What the app costs over a minute while nothing happens, and while an agent works with the lid closed: the installed
// app, set up and past its first run, on an emulated machine of its own, with N sleeping processes beside this
// computer's own and, as where people and agents work, short-lived processes coming and going (bench/Churn.h). Its CPU
// time over the minute (user and system, from its CPU-time clock) is reported as a share of one core, and beside it,
// measured in the same run over the same processes, one minimal scan of them (bench/MinimalScan.h), the app's CPU time
// per two-second tick in minimal scans, the processes started per second and the machine's load. And what the icon in
// a tray costs the app as windows pass over it: the X requests and round trips of each exposure, and its CPU over a
// minute with a window moving over the tray beside a minute at rest. And what the strip costs the app as other
// programs' windows are dragged, mapped and raised.
#include "Churn.h"
#include "InstalledApp.h"
#include "MinimalScan.h"
#include "TrayHost.h"
#include "XfcePanel.h"
#include "XRequestCount.h"
#include "host/ProcFs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/VirtualScreen.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

constexpr auto minute = 60s;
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

// One minimal scan's CPU time on a busy computer: the median of a few measurements two seconds apart.
double minimalScanMicroseconds()
{
    std::vector<double> scans;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(2s);
        scans.push_back(bench::minimalScanMicroseconds(20));
    }
    std::ranges::nth_element(scans, scans.begin() + 2);
    return scans[2];
}

// The processes and threads started since boot.
double startsSinceBoot()
{
    const auto counts = ProcFs::counts();
    return counts ? static_cast<double>(counts->started) : 0;
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime shows them.
struct Load {
    double one = 0;
    double five = 0;
    double fifteen = 0;
};

Load load()
{
    Load averages;
    std::ifstream("/proc/loadavg") >> averages.one >> averages.five >> averages.fifteen;
    return averages;
}

// The app's CPU time over a minute, with the figures beside it, as the benchmark's counters.
void measure(benchmark::State& state, pid_t app)
{
    const double startsBefore = startsSinceBoot();
    const double before = cpuSeconds(app);
    std::this_thread::sleep_for(minute);
    const double seconds = cpuSeconds(app) - before;
    const double starts = startsSinceBoot() - startsBefore;
    const Load averages = load();
    const double scan = minimalScanMicroseconds();
    state.counters["percent_of_a_core"] = 100.0 * seconds / std::chrono::duration<double>(minute).count();
    state.counters["cpu_ms"] = 1000.0 * seconds;
    state.counters["processes"] = static_cast<double>(bench::minimalScan());
    state.counters["minimal_scan_us"] = scan;
    state.counters["scans_per_tick"] = 1e6 * seconds / static_cast<double>(minute / tick) / scan;
    state.counters["starts_per_s"] = starts / std::chrono::duration<double>(minute).count();
    state.counters["load_1"] = averages.one;
    state.counters["load_5"] = averages.five;
    state.counters["load_15"] = averages.fifteen;
}

// `count` processes asleep for longer than the whole run (sleep's own default minute would end within it).
std::vector<std::unique_ptr<testing::ChildProcess>> sleepers(std::int64_t count)
{
    std::vector<std::unique_ptr<testing::ChildProcess>> asleep;
    for (std::int64_t i = 0; i < count; ++i)
        asleep.push_back(std::make_unique<testing::ChildProcess>(std::vector<std::string>{"/bin/sleep", "3600"}));
    return asleep;
}

// Where the idle app's icon shows: offscreen, in an X11 tray (trayer) or in a tray over the session bus (Xfce's panel).
enum Shown : std::int64_t { offscreen = 0, x11Tray = 1, busTray = 2 };

// The app left alone, offscreen or with its icon in a system tray (a tray host on a virtual X screen of its own).
// Arguments: sleeping processes, short-lived processes started a second, where it shows (Shown).
void idleApp(benchmark::State& state)
{
    std::optional<testing::VirtualScreen> screen;
    std::optional<testing::TrayHost> tray;
    if (state.range(2) != offscreen)
        screen.emplace();
    if (state.range(2) == x11Tray)
        tray.emplace(*screen, "0xDCDAD5");
    // As a person without assistive technology runs it: the tests' screen turns Qt's accessibility on.
    testing::ScopedEnv withoutAssistance("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt);
    testing::ScopedEnv platform("QT_QPA_PLATFORM", screen ? "xcb" : "offscreen");
    testing::InstalledApp installed;
    installed.setUpAndOnboard();
    // The panel's watcher on the app's session bus.
    std::optional<testing::XfcePanel> panel;
    if (state.range(2) == busTray)
        panel.emplace(*screen, installed.home.path(), QColor(0xDC, 0xDA, 0xD5));
    const auto asleep = sleepers(state.range(0));
    const bench::Churn churn(static_cast<int>(state.range(1)));
    const auto app = installed.startActive();
    // Past the start-up and its first slow checks.
    std::this_thread::sleep_for(10s);
    for (auto _ : state)
        measure(state, app->pid());
}
BENCHMARK(idleApp)
    ->ArgNames({"sleepers", "starts_per_s", "in_tray"})
    ->Args({300, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({300, 50, 0})
    ->Args({1000, 50, 0})
    ->Args({300, 0, x11Tray})
    ->Args({1000, 0, x11Tray})
    ->Args({300, 0, busTray})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The installed app, set up and past its first run and its start-up, with `asleep` sleeping processes beside it, on the
// virtual screen given as a person without assistive technology runs it, its connection to the screen through a
// relay that counts its requests (bench/XRequestCount.h).
// `beforeStart` runs once the app is set up, before it starts.
struct CountedApp {
    CountedApp(const testing::VirtualScreen& screen, std::int64_t asleep,
               const std::function<void(const testing::InstalledApp&)>& beforeStart = {})
        : relay(screen.display()), sleeping(sleepers(asleep))
    {
        installed.setUpAndOnboard();
        if (beforeStart)
            beforeStart(installed);
        app = installed.startActive();
        std::this_thread::sleep_for(10s);
    }

    bench::XRequestCount relay;
    testing::ScopedEnv withoutAssistance{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt};
    testing::ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    testing::ScopedEnv counted{"DISPLAY", relay.display()};
    testing::InstalledApp installed;
    std::vector<std::unique_ptr<testing::ChildProcess>> sleeping;
    std::unique_ptr<testing::ChildProcess> app;
};

// The app's icon in a light tray (trayer on a virtual X screen of its own), the app's connection to the screen through
// a relay that counts its requests (bench/XRequestCount.h). A window over the whole tray moves off it and back twenty
// times: the requests, replies and round trips of each exposure (the window off the icon, and the readings of the
// ground that follow, 2.5 s), the covering included. Then the app's CPU over a minute at rest in the tray, and over a
// minute while a window 200 pixels wide sweeps over the tray, moved every 20 ms, 600 pixels a second.
void trayExposures(benchmark::State& state)
{
    testing::VirtualScreen screen;
    const testing::TrayHost tray(screen, "0xDCDAD5");
    const CountedApp counted(screen, 300);
    const auto& relay = counted.relay;
    const auto& app = counted.app;
    const int width = screen.still().width();
    for (auto _ : state) {
        constexpr int exposures = 20;
        testing::Cover cover(screen.display(), QRect(0, 0, width, 60));
        std::this_thread::sleep_for(1s);
        const auto before = relay.counts();
        for (int i = 0; i < exposures; ++i) {
            cover.moveTo(QPoint(0, 100));
            std::this_thread::sleep_for(2500ms);
            cover.moveTo(QPoint(0, 0));
            std::this_thread::sleep_for(500ms);
        }
        const auto after = relay.counts();
        cover.go();
        std::this_thread::sleep_for(3s);
        state.counters["requests_per_exposure"] = static_cast<double>(after.requests - before.requests) / exposures;
        state.counters["replies_per_exposure"] = static_cast<double>(after.replies - before.replies) / exposures;
        state.counters["round_trips_per_exposure"] =
            static_cast<double>(after.roundTrips - before.roundTrips) / exposures;

        const double atRestBefore = cpuSeconds(app->pid());
        std::this_thread::sleep_for(minute);
        const double atRest = cpuSeconds(app->pid()) - atRestBefore;
        testing::Cover sweeping(screen.display(), QRect(-200, 0, 200, 60));
        const double movingBefore = cpuSeconds(app->pid());
        const auto begun = std::chrono::steady_clock::now();
        for (auto now = begun; now - begun < minute; now = std::chrono::steady_clock::now()) {
            const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(now - begun).count() * 600 / 1000;
            sweeping.moveTo(QPoint(static_cast<int>(moved % (width + 200)) - 200, 0));
            std::this_thread::sleep_for(20ms);
        }
        const double moving = cpuSeconds(app->pid()) - movingBefore;
        const Load averages = load();
        state.counters["rest_percent_of_a_core"] = 100.0 * atRest / std::chrono::duration<double>(minute).count();
        state.counters["moving_percent_of_a_core"] = 100.0 * moving / std::chrono::duration<double>(minute).count();
        state.counters["moving_to_rest"] = atRest > 0 ? moving / atRest : 0;
        state.counters["load_1"] = averages.one;
        state.counters["load_5"] = averages.five;
        state.counters["load_15"] = averages.fifteen;
    }
}
BENCHMARK(trayExposures)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// What a span of the app's life cost it: its CPU and what it asked of the display, while `step` ran every `pace`.
struct Phase {
    double cpuMs = 0;
    double requests = 0;
    double roundTrips = 0;
};
Phase measurePhase(pid_t app, const bench::XRequestCount& relay, std::chrono::milliseconds pace,
                   const std::function<void(int)>& step)
{
    constexpr auto span = 20s;
    const auto counted = relay.counts();
    const double cpu = cpuSeconds(app);
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - begun < span; ++i) {
        step(i);
        std::this_thread::sleep_for(pace);
    }
    const auto after = relay.counts();
    return {1000 * (cpuSeconds(app) - cpu), static_cast<double>(after.requests - counted.requests),
            static_cast<double>(after.roundTrips - counted.roundTrips)};
}

// The app showing its strip (no tray, no window manager) on a virtual X screen of its own, its connection to the screen
// through a relay that counts its requests: its CPU and its requests and round trips over 20 s at rest, over 20 s while
// another program's window is dragged across the desktop (moved 30 times a second), and over 20 s while another
// program's window over the strip is mapped and raised ten times a second.
void stripUnderOtherWindows(benchmark::State& state)
{
    testing::VirtualScreen screen;
    const CountedApp counted(screen, 0);
    const auto& relay = counted.relay;
    const auto& app = counted.app;
    const int width = screen.still().width();
    for (auto _ : state) {
        const Phase rest = measurePhase(app->pid(), relay, 100ms, [](int) {});
        testing::Cover dragged(screen.display(), QRect(0, 200, 300, 200), true);
        const Phase drag = measurePhase(app->pid(), relay, 33ms, [&](int i) {
            dragged.moveTo(QPoint(i * 20 % (width - 300), 200));
        });
        dragged.go();
        testing::Cover raised(screen.display(), QRect(width - 400, 0, 400, 300), true);
        const Phase raise = measurePhase(app->pid(), relay, 100ms, [&](int) {
            raised.go();
            raised.comeBack();
            raised.raise();
        });
        const Load averages = load();
        for (const auto& [name, phase] : {std::pair{"rest", rest}, std::pair{"drag", drag}, std::pair{"raise", raise}}) {
            state.counters[std::string(name) + "_cpu_ms"] = phase.cpuMs;
            state.counters[std::string(name) + "_requests"] = phase.requests;
            state.counters[std::string(name) + "_round_trips"] = phase.roundTrips;
        }
        state.counters["drag_to_rest"] = rest.cpuMs > 0 ? drag.cpuMs / rest.cpuMs : 0;
        state.counters["raise_to_rest"] = rest.cpuMs > 0 ? raise.cpuMs / rest.cpuMs : 0;
        state.counters["load_1"] = averages.one;
        state.counters["load_5"] = averages.five;
        state.counters["load_15"] = averages.fifteen;
    }
}
BENCHMARK(stripUnderOtherWindows)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The app's icon with the live lid on, in an X11 tray (trayer), in the strip (no tray) or in a tray over the session bus
// (Xfce's panel), on a virtual X screen of its own, its connection to the screen through a relay that counts its
// requests: its CPU and requests over 20 s at rest, then over 20 s while the lid's angle moves between 60 and 100
// degrees every half second, so that the icon is drawn anew about 40 times; the difference per change. Argument:
// where it shows (Shown; `offscreen` stands for the strip, on the screen without a tray).
void iconChanges(benchmark::State& state)
{
    testing::VirtualScreen screen;
    std::optional<testing::TrayHost> tray;
    if (state.range(0) == x11Tray)
        tray.emplace(screen, "0xDCDAD5");
    std::optional<testing::XfcePanel> panel;
    const CountedApp counted(screen, 0, [&](const testing::InstalledApp& installed) {
        if (state.range(0) == busTray)
            panel.emplace(screen, installed.home.path(), QColor(0xDC, 0xDA, 0xD5));
    });
    const auto& app = counted.app;
    for (auto _ : state) {
        const Phase rest = measurePhase(app->pid(), counted.relay, 500ms, [](int) {});
        int changes = 0;
        const Phase changing = measurePhase(app->pid(), counted.relay, 500ms, [&](int i) {
            counted.installed.control({"lid", "angle", i % 2 == 0 ? "60" : "100"});
            ++changes;
        });
        const Load averages = load();
        state.counters["rest_cpu_ms"] = rest.cpuMs;
        state.counters["changing_cpu_ms"] = changing.cpuMs;
        state.counters["cpu_ms_per_change"] = (changing.cpuMs - rest.cpuMs) / changes;
        state.counters["requests_per_change"] = (changing.requests - rest.requests) / changes;
        state.counters["load_1"] = averages.one;
        state.counters["load_5"] = averages.five;
        state.counters["load_15"] = averages.fifteen;
    }
}
BENCHMARK(iconChanges)
    ->ArgNames({"in_tray"})
    ->Arg(x11Tray)
    ->Arg(offscreen)
    ->Arg(busTray)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

bool slowed(pid_t pid)
{
    return ::sched_getscheduler(pid) == SCHED_IDLE;
}

// An agent at work (a process named claude at 5 % of a core) keeps the Mac awake under Max Battery; the lid closes, and
// three apps that agents rely on (Docker, Ollama, Postgres) are slowed. Then the app is measured over a minute, offscreen
// or on a virtual X screen of its own. Arguments: sleeping processes, short-lived processes started a second, on a
// screen (1) or not (0).
void agentAtWorkWithTheLidClosed(benchmark::State& state)
{
    std::optional<testing::VirtualScreen> screen;
    if (state.range(2) != 0)
        screen.emplace();
    // As a person without assistive technology runs it: the tests' screen turns Qt's accessibility on.
    testing::ScopedEnv withoutAssistance("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt);
    testing::ScopedEnv platform("QT_QPA_PLATFORM", screen ? "xcb" : "offscreen");
    testing::InstalledApp installed;
    installed.setUpAndOnboard();
    const testing::TempDir bin("quorvello-bench-agent");
    std::filesystem::copy_file(testing::busyProgram(), bin / "claude");
    const testing::ChildProcess agent({(bin / "claude").string(), "5"});
    testing::Launched launched;
    std::vector<pid_t> apps;
    for (const char* name : {"Docker", "Ollama", "Postgres"})
        apps.push_back(installed.openApp(testing::idleProgram(), name, launched));
    const auto asleep = sleepers(state.range(0));
    const bench::Churn churn(static_cast<int>(state.range(1)));
    const auto app = installed.startActive();
    if (installed.quorvello({"preset", "max_battery"}).status != 0) {
        state.SkipWithError("the preset was not set");
        return;
    }
    if (!testing::eventually([&] { return installed.machine.state().sleepDisabled(); }, 60s)) {
        state.SkipWithError("the agent at work did not keep the machine awake");
        return;
    }
    installed.control({"lid", "close"});
    if (!testing::eventually([&] { return std::ranges::all_of(apps, slowed); }, 60s)) {
        state.SkipWithError("the apps were not slowed");
        return;
    }
    std::this_thread::sleep_for(10s);
    for (auto _ : state)
        measure(state, app->pid());
    installed.control({"lid", "open"});
}
BENCHMARK(agentAtWorkWithTheLidClosed)
    ->ArgNames({"sleepers", "starts_per_s", "on_screen"})
    ->Args({300, 0, 0})
    ->Args({300, 50, 0})
    ->Args({300, 0, 1})
    ->Args({300, 50, 1})
    ->Args({1000, 0, 0})
    ->Args({1000, 50, 0})
    ->Args({1000, 0, 1})
    ->Args({1000, 50, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
} // namespace quorvello

BENCHMARK_MAIN();
