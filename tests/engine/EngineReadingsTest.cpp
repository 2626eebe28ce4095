/*
 * Feeds made-up battery, network and process figures to engines and checks what they derive: the
 * machine's draw in watts, the learned draws and battery capacity, sleep switched off again after
 * a power change, network outages under a closed lid, and energy per app. A controller's
 * properties become JSON that the engine reads on refreshFast or on its own ticks, and the tests
 * then look at its observable fields, the user defaults or the file on disk. Time moves only by
 * loop.advance, two seconds to a tick, so each expected figure follows from the joules or
 * milliwatts given and the seconds advanced.
 */
#include "engine/EngineTest.h"

#include "platform/UserDefaults.h"

namespace quorvello {
namespace {

using testing::EngineMachineTest;
using testing::EngineTest;
using testing::withMode;

using namespace std::chrono_literals;

// The battery controller's properties at 10 V: a negative current discharges the battery.
struct Controller {
    int percent = 80;
    // At 10 V every 100 mA is 1 W, so a controller left at its defaults discharges at 10 W.
    int milliamps = -1000;
    bool onAC = false;
    bool charging = false;
    std::optional<int> minutesLeft = std::nullopt;
    // "PowerTelemetryData": SystemLoad in mW, and the running total with its count.
    std::optional<std::int64_t> load = std::nullopt;
    // An average takes two readings that both have the total and its count; one reading alone has
    // nothing to subtract from.
    std::optional<std::int64_t> accumulated = std::nullopt;
    std::optional<std::int64_t> count = std::nullopt;

    // Optional fields that are unset leave their keys out altogether, and without any of the three
    // telemetry values the whole PowerTelemetryData object is missing. The engine treats a missing
    // object differently from one that merely lacks SystemLoad.
    Json json() const
    {
        // MaxCapacity of 100 makes CurrentCapacity a percentage.
        Json controller = {{"CurrentCapacity", percent}, {"MaxCapacity", 100},      {"InstantAmperage", milliamps},
                           {"Voltage", 10000},           {"ExternalConnected", onAC}, {"IsCharging", charging}};
        if (minutesLeft)
            controller["TimeRemaining"] = *minutesLeft;
        if (load || accumulated || count) {
            Json telemetry = Json::object();
            if (load)
                telemetry["SystemLoad"] = *load;
            if (accumulated)
                telemetry["AccumulatedSystemLoad"] = *accumulated;
            if (count)
                telemetry["SystemLoadAccumulatorCount"] = *count;
            controller["PowerTelemetryData"] = telemetry;
        }
        return controller;
    }
};

// Passive engines whose readings are refreshed by hand, over a process table of the test's own.
struct EngineReadings : EngineTest {
    FakeProcessTable processes;
    // Takes the address of processes, so it has to be declared after it; members are destroyed in
    // reverse order, and the table is still there when the host goes.
    ScopedHost table{{.processes = &processes}};

    // The controller reads as given, then the engine refreshes its readings.
    void read(Engine& engine, const Controller& controller)
    {
        batteryController.controller = controller.json();
        engine.refreshFast();
    }
};

TEST_F(EngineReadings, TheWholeMachinesDrawFromTheControllersTotalsElseFromWhatItSaysNow)
{
    struct Case {
        const char* what;
        std::optional<Controller> before;
        Controller now;
        std::optional<double> systemWatts;
    };
    // Without telemetry the draw is the battery's own, 31 mA at 10 V being 0.31 W, and charging
    // gives none. With totals it is the difference over the difference: 600,000 mW over 20 updates
    // is 30,000 mW, or 30 W, not the load's 9 W. A total that went back or a count that stands
    // still falls back to the load. Telemetry without a load gives nothing, although the default
    // current would make 10 W.
    const Case cases[] = {
        {"no telemetry, discharging", {}, {.milliamps = -31}, 0.31},
        {"no telemetry, charging", {}, {.milliamps = 800, .onAC = true, .charging = true}, std::nullopt},
        {"the load only", {}, {.load = 8500}, 8.5},
        {"average over the totals",
         Controller{.load = 9000, .accumulated = 5'000'000, .count = 100},
         {.load = 9000, .accumulated = 5'600'000, .count = 120},
         30},
        {"the total went back",
         Controller{.load = 9000, .accumulated = 5'000'000, .count = 100},
         {.load = 7000, .accumulated = 4'000'000, .count = 120},
         7},
        {"no new update",
         Controller{.load = 9000, .accumulated = 5'000'000, .count = 100},
         {.load = 6000, .accumulated = 5'000'000, .count = 100},
         6},
        {"the totals without a load", Controller{.load = 9000}, {.accumulated = 600, .count = 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new engine for each row, since the totals of the previous reading are remembered
        // between refreshes.
        auto engine = deciding();
        if (c.before)
            read(*engine, *c.before);
        read(*engine, c.now);
        EXPECT_EQ(engine->systemWatts.get(), c.systemWatts) << c.what;
    }
}

TEST_F(EngineReadings, TheDrawsAreLearnedWithTheLidOpenAndClosedWhileHeldAndStoredEveryMinute)
{
    struct Case {
        const char* what;
        bool lidClosed;
        bool holding;
        bool powerTest;
        int ticks;
        std::optional<double> openDraw;
        std::optional<double> closedDraw;
        std::optional<double> storedOpen;
        std::optional<double> storedClosed;
    };
    // Each reading moves the learned value part of the way: 15 % with the lid open, 10 + 0.15 ×
    // (20 − 10) = 11.5, and 10 % with it closed, 4 + 0.1 × (6 − 4) = 4.2. Only the draw for the
    // lid's present position moves. Storing happens at ticks 30 and 60, a minute apart, and not at
    // 31 or 59.
    const Case cases[] = {
        {"lid open", false, false, false, 30, 11.5, 4, 11.5, std::nullopt},
        {"lid open, between minutes", false, true, false, 31, 11.5, 4, std::nullopt, std::nullopt},
        {"closed and held", true, true, false, 60, 10, 4.2, std::nullopt, 4.2},
        {"closed and held, between minutes", true, true, false, 59, 10, 4.2, std::nullopt, std::nullopt},
        {"closed, not held", true, false, false, 30, 10, 4, std::nullopt, std::nullopt},
        {"closed and held in a power test", true, true, true, 30, 10, 4, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A null overwrites what the row before stored; otherwise the new engine could start from
        // it and the stored values would prove nothing.
        ASSERT_TRUE(UserDefaults::set("openDraw", Json()));
        ASSERT_TRUE(UserDefaults::set("closedDraw", Json()));
        auto engine = deciding();
        engine->openDraw = 10;
        engine->closedDraw = 4;
        engine->lidClosed = c.lidClosed;
        engine->holding = c.holding;
        engine->powerTestRunning = c.powerTest;
        // Set by hand, as the refresh is called directly here and the count decides whether this
        // one also stores.
        engine->ticks = c.ticks;
        const double watts = c.lidClosed ? 6 : 20;
        read(*engine, {.load = static_cast<std::int64_t>(watts * 1000)});
        EXPECT_EQ(engine->openDraw.get(), c.openDraw) << c.what;
        EXPECT_EQ(engine->closedDraw.get(), c.closedDraw) << c.what;
        // A cleared key holds a null, which counts as nothing stored.
        const auto stored = [](const char* key) {
            auto value = UserDefaults::value(key);
            return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
        };
        EXPECT_EQ(stored("openDraw"), c.storedOpen) << c.what;
        EXPECT_EQ(stored("closedDraw"), c.storedClosed) << c.what;
    }

    auto fresh = deciding();
    fresh->openDraw = std::nullopt;
    read(*fresh, {.load = 7000});
    EXPECT_EQ(fresh->openDraw.get(), 7) << "the first reading is taken as it is";
    // 20 mA at 10 V is 0.2 W, with no telemetry to say otherwise.
    read(*fresh, {.milliamps = -20});
    EXPECT_EQ(fresh->openDraw.get(), 7) << "nothing is learned from 0.3 W or less";
}

TEST_F(EngineReadings, TheCapacityFollowsWhatEachDischargingReadingImplies)
{
    struct Case {
        const char* what;
        Controller reading;
        double fullWh;
    };
    // The implied capacity is watts × hours ÷ charge: 10 W × 4 h ÷ 0.5 = 80 Wh, and the figure
    // goes a fifth of the way there, 70 + 0.2 × 10 = 72. Each other row breaks a single condition.
    // 150 Wh and 20 Wh are out of range, while the 5 % and 1 W rows imply a plausible 50 Wh and 80
    // Wh and are passed over for their charge and their draw alone.
    const Case cases[] = {
        {"80 Wh", {.percent = 50, .milliamps = -1000, .minutesLeft = 240}, 72},
        {"150 Wh", {.percent = 50, .milliamps = -1500, .minutesLeft = 300}, 70},
        {"exactly 20 Wh", {.percent = 50, .milliamps = -500, .minutesLeft = 120}, 70},
        {"at 5 %", {.percent = 5, .milliamps = -150, .minutesLeft = 100}, 70},
        {"1 W", {.percent = 50, .milliamps = -100, .minutesLeft = 2400}, 70},
        {"no time left", {.percent = 50, .milliamps = -1000}, 70},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(UserDefaults::set("fullWh", Json()));
        auto engine = deciding();
        ASSERT_EQ(engine->fullWh.get(), 70);
        read(*engine, c.reading);
        EXPECT_DOUBLE_EQ(engine->fullWh.get(), c.fullWh) << c.what;
        // An unchanged capacity is not written, so the key still holds the null set above.
        EXPECT_EQ(UserDefaults::value("fullWh"), c.fullWh != 70 ? Json(engine->fullWh.get()) : Json()) << c.what;
    }
}

// The capacity moves with every discharging reading: the user defaults keep it in memory, and the file gets it a few
// minutes after it first moved, together with whatever moved meanwhile, and at quit.
TEST_F(EngineReadings, TheLearnedFiguresReachTheFileAFewMinutesAfterTheyMovedAndAtQuit)
{
    // Parses the file itself, because UserDefaults::value already answers from memory before
    // anything is on disk.
    const auto inFile = [] {
        const auto values = JsonText::parse(testing::readText(UserDefaults::file())).value_or(Json::object());
        return values.contains("fullWh") ? std::optional(values["fullWh"].get<double>()) : std::nullopt;
    };
    auto engine = start(false);
    read(*engine, {.percent = 50, .milliamps = -1000, .minutesLeft = 240});
    ASSERT_DOUBLE_EQ(engine->fullWh.get(), 72);
    EXPECT_EQ(UserDefaults::value("fullWh"), Json(engine->fullWh.get()));
    // Charging from now on: nothing more is learned.
    batteryController.controller = Controller{.milliamps = 500, .onAC = true, .charging = true}.json();
    // Two seconds short of five minutes; the write comes on the five-minute mark counted from the
    // first move.
    loop.advance(4min + 58s);
    EXPECT_EQ(inFile(), std::nullopt);
    loop.advance(2s);
    EXPECT_EQ(inFile(), 72);

    // The same 80 Wh reading again: 72 + 0.2 × (80 − 72) = 73.6. It starts a new wait, which
    // shutdown cuts short.
    read(*engine, {.percent = 50, .milliamps = -1000, .minutesLeft = 240});
    ASSERT_DOUBLE_EQ(engine->fullWh.get(), 73.6);
    EXPECT_EQ(inFile(), 72);
    engine->shutdown();
    EXPECT_EQ(inFile(), engine->fullWh.get());
}

TEST_F(EngineReadings, ChargingClearsTheFloorOverrideAndNoBatteryChangesNothing)
{
    struct Case {
        Controller reading;
        bool overrideKept;
    };
    // Charging is what clears the override; external power without charging leaves it, as does
    // discharging.
    const Case cases[] = {
        {{.milliamps = 500, .onAC = true, .charging = true}, false},
        {{.milliamps = 0, .onAC = true, .charging = false}, true},
        {{.milliamps = -1000}, true},
    };
    for (const auto& c : cases) {
        auto engine = deciding();
        engine->floorOverride = true;
        read(*engine, c.reading);
        EXPECT_EQ(engine->floorOverride.get(), c.overrideKept) << c.reading.json().dump();
        EXPECT_EQ(engine->lastOnAC.get(), c.reading.onAC);
    }

    batteryController.controller = Controller{.load = 9000}.json();
    auto engine = deciding();
    // The controller disappears only after start-up, so the battery has a reading that could be
    // lost. The refresh must leave it and record no power source.
    batteryController.controller = std::nullopt;
    engine->refreshFast();
    EXPECT_EQ(engine->lastOnAC.get(), std::nullopt);
    EXPECT_EQ(engine->systemWatts.get(), std::nullopt);
    EXPECT_TRUE(engine->battery->has_value()) << "the reading of the start-up stays";
}

// Sleep switched off again at a change of power source while held, on an emulated machine's power manager.
TEST_F(EngineMachineTest, APowerSourceChangeWhileHeldSwitchesSleepOffAgain)
{
    const std::string warning = "macOS didn't keep sleep switched off after the power change";
    batteryController.controller = Controller{.milliamps = 0, .onAC = true}.json();
    // The power source changes, and five ticks follow.
    const auto plug = [&](bool onAC) {
        batteryController.controller = Controller{.onAC = onAC}.json();
        ticks(5);
    };
    auto engine = active(withMode(Mode::on));
    ASSERT_TRUE(engine->holding.get());
    knob("pmset.disablesleep", "fail");

    // The engine started on AC but had not recorded a source yet, so going to battery here only
    // sets the starting point for later comparisons.
    plug(false);
    EXPECT_EQ(engine->lastOnAC.get(), false);
    EXPECT_EQ(failures("-a disablesleep 1"), 0) << "the first reading is no change of source";

    plug(true);
    EXPECT_EQ(failures("-a disablesleep 1"), 1);
    EXPECT_EQ(engine->warning.get(), warning);
    EXPECT_TRUE(engine->holding.get()) << "the hold goes on";

    // pmset does its work, but the switch is found on.
    engine->warning = std::nullopt;
    knob("pmset.disablesleep", "0");
    // Puts the emulated machine's switch back, so that pmset reports success while sleep is still
    // allowed. The engine has to look at the switch itself to warn, not just at pmset's result.
    control({"set", "/rootDomain/SleepDisabled", "false"});
    plug(false);
    EXPECT_EQ(engine->warning.get(), warning);

    // Cleared by hand before each change, so a warning seen afterwards comes from that change.
    engine->warning = std::nullopt;
    knob("pmset.disablesleep", "clear");
    plug(true);
    EXPECT_EQ(engine->warning.get(), std::nullopt);
    EXPECT_TRUE(sleepDisabled());

    engine->apply(withMode(Mode::off), false);
    ASSERT_FALSE(engine->holding.get());
    knob("pmset.disablesleep", "fail");
    plug(false);
    EXPECT_EQ(engine->lastOnAC.get(), false);
    // The count runs over the whole test: the 1 is the failure from the first change to AC, and
    // this change adds none.
    EXPECT_EQ(failures("-a disablesleep 1"), 1) << "not held: the new source is only recorded";
    engine->shutdown();
}

// Outages of the network while the lid is closed, counted by the tick of an active engine.
struct OfflineTracking : EngineReadings {
    // Initialised after the base class, so the fake process table is in place before the engine
    // starts, and the engine member is released before the table.
    std::shared_ptr<Engine> engine = start(false);

    void lid(bool closed) { power.properties["AppleClamshellState"] = closed; }
    void online(bool on) { network.paths.send({.satisfied = on, .expensive = false, .wifi = false}); }
    void ticks(int count) { loop.advance(count * 2s); }
    // Dereferences an optional, so a period has to exist first: call closedPeriod before it.
    const Receipt& receipt() const { return *engine->receipt.get(); }
    // A lid-closed period that began just now.
    void closedPeriod()
    {
        lid(true);
        ticks(1);
        Receipt period;
        period.closedAt = now();
        // An engine that isn't holding makes no receipt when the lid closes, so one is put in by
        // hand, after the tick that saw the lid close.
        engine->receipt = period;
    }
};

TEST_F(OfflineTracking, AnOutageWhileTheLidIsClosedCountsUntilTheNetworkReturns)
{
    closedPeriod();
    online(false);
    ticks(1);
    ASSERT_EQ(receipt().offlineSince, now());
    // The outage began at the tick before. These 44 ticks and the one that notices the network
    // make 45, or 90 seconds; the return counts from that tick, not from the moment the path
    // changed.
    ticks(44);
    online(true);
    ticks(1);
    EXPECT_EQ(receipt().offlineSeconds, 90);
    EXPECT_EQ(receipt().offlineSince, std::nullopt);
}

TEST_F(OfflineTracking, AnOutageGoingOnWhenTheLidOpensEndsThen)
{
    closedPeriod();
    online(false);
    ticks(1);
    ticks(9);
    lid(false);
    // Nine ticks offline and the one that sees the lid open: 10 × 2 s = 20 seconds.
    ticks(1);
    ASSERT_TRUE(receipt().openedAt);
    EXPECT_EQ(receipt().offlineSeconds, 20);
    EXPECT_EQ(receipt().offlineSince, std::nullopt);
    ticks(3);
    EXPECT_EQ(receipt().offlineSeconds, 20) << "nothing more once the period is over";
}

TEST_F(OfflineTracking, NoOutageStartsAfterTheMacSleptButOneGoingOnContinues)
{
    closedPeriod();
    online(false);
    ticks(1);
    const Time since = *receipt().offlineSince;
    Receipt slept = receipt();
    // Marks the sleep in the running period through a changed copy, leaving offlineSince as it
    // was, so only the rule for starting outages is affected.
    slept.sleptAt = now();
    engine->receipt = slept;
    ticks(5);
    EXPECT_EQ(receipt().offlineSince, since) << "the outage continues while the lid stays closed";

    // The old outage has to end first; only then is the next loss of the network a new one.
    online(true);
    ticks(1);
    online(false);
    ticks(5);
    EXPECT_EQ(receipt().offlineSince, std::nullopt) << "a new outage after the sleep is not counted";
}

TEST_F(OfflineTracking, WithoutAPeriodNothingIsTracked)
{
    lid(true);
    online(false);
    ticks(5);
    EXPECT_FALSE(engine->receipt->has_value());
}

// Per-app energy: the sampler primed at start-up, sampled by the tick and the panel, and measured once on request.
struct EnergyReadings : EngineReadings {
    // A process of its own executable, /opt/bin/app<pid>.
    void run(pid_t pid)
    {
        FakeProcessTable::Process process;
        // Gives each process a start time of its own.
        process.start = static_cast<std::uint64_t>(pid);
        process.path = "/opt/bin/app" + std::to_string(pid);
        processes.processes[pid] = std::move(process);
    }
    void spend(pid_t pid, double joules)
    {
        // The counter is in nanojoules and only grows; a reading's watts come from its difference
        // to an earlier one. The process must have been added by run, as at throws for an unknown
        // pid.
        processes.processes.at(pid).energy += static_cast<std::uint64_t>(joules * 1e9);
    }
};

TEST_F(EnergyReadings, TheTicksFirstSampleAlreadyGivesFiguresAndKeepsTheFirstSixty)
{
    for (pid_t pid = 100; pid < 170; ++pid)
        run(pid);
    auto engine = start(false);
    // App 100 spends 1 J and app 169 spends 70 J, after the priming at start-up, so the first
    // sample has a baseline. Over 30 s the top app draws 70 / 30 W, and the sixtieth place goes to
    // app110 with 11 J; the ten smallest drop out.
    for (pid_t pid = 100; pid < 170; ++pid)
        spend(pid, pid - 99);
    loop.advance(28s);
    EXPECT_TRUE(engine->apps->empty()) << "no sample before the 15th tick";
    loop.advance(2s);
    ASSERT_EQ(engine->apps->size(), 60u);
    EXPECT_EQ(engine->apps->front().id, "app169");
    EXPECT_DOUBLE_EQ(engine->apps->front().watts, 70.0 / 30);
    EXPECT_EQ(engine->apps->back().id, "app110");

    processes.processes.clear();
    loop.advance(30s);
    EXPECT_EQ(engine->apps->size(), 60u) << "an empty sample leaves the figures";
}

// The agents, the energy's priming and the decision share one look at the processes before the first tick.
TEST_F(EnergyReadings, StartUpLooksAtTheProcessesOnce)
{
    for (pid_t pid = 100; pid < 110; ++pid)
        run(pid);
    auto engine = startScanning(false);
    EXPECT_EQ(processes.listings, 1);
    // One read per process for ten processes: a second scan by any of the three would double these
    // counts.
    EXPECT_EQ(processes.infoReads, 10);
    EXPECT_EQ(processes.pathReads, 10);
    EXPECT_EQ(processes.countersRead, 10);
}

// Any agent's hook event makes the engine sample at once, however soon after its last sampling: an idle agent's CPU
// time moves in 10 ms steps, and one step over one tick would look like work.
TEST_F(EnergyReadings, AHookEventSoonAfterASamplingKeepsItsMeasurement)
{
    run(50);
    // Replaces the path given by run before the engine starts, so the first scan already finds an
    // agent.
    processes.processes.at(50).path = "/usr/local/bin/codex";
    auto engine = startScanning(false);
    engine->setupReady = true;
    const auto codex = [&] { return engine->watcher.sessions().at(0); };
    loop.advance(10s);
    ASSERT_EQ(codex().watts, 0) << "measured at the fifth tick";

    // 20 ms of a core at 2.5 W: 0.025 W over one tick, above the agents' 0.02 W.
    spend(50, 0.05);
    loop.advance(2s);
    notifications.post(AgentEvents::changed, Json::object());
    // Delivers the posted event without moving the clock, so no tick samples in between.
    loop.runReady();
    EXPECT_EQ(codex().watts, 0) << "the measurement of the fifth tick, two seconds old";
    EXPECT_EQ(codex().lastActive, Time::min());

    // The early event also left the baseline alone: the 0.05 J are still there to be measured, now
    // over 4 s, which gives 0.0125 W and stays below the threshold.
    loop.advance(2s);
    notifications.post(AgentEvents::changed, Json::object());
    loop.runReady();
    EXPECT_DOUBLE_EQ(codex().watts, 0.0125) << "measured over two ticks";
}

TEST_F(EnergyReadings, OpeningThePanelSamplesAtOnce)
{
    run(100);
    auto engine = deciding();
    loop.advance(1s);
    spend(100, 3);
    // One second after the baseline from start-up, 3 J read as 3 W.
    engine->setPanelOpen(true);
    ASSERT_EQ(engine->apps->size(), 1u);
    EXPECT_DOUBLE_EQ(engine->apps->front().watts, 3);
}

TEST_F(EnergyReadings, AMeasurementOnRequestTakesOneSecondOfItsOwn)
{
    run(100);
    auto engine = start(false);
    loop.advance(10s);
    int called = 0;
    engine->sampleEnergyNow([&] { ++called; });
    loop.advance(500ms);
    // Spent between the two looks of the request, which are one second apart: 3 W. Measured from
    // start-up it would be 3 J over 11 s.
    spend(100, 3);
    loop.advance(500ms);
    EXPECT_EQ(called, 1);
    ASSERT_EQ(engine->apps->size(), 1u);
    EXPECT_DOUBLE_EQ(engine->apps->front().watts, 3);

    // Brings the total to 30 J over 30 s, hence 1 W at the 15th tick. Had the request moved the
    // tick's baseline, this would be 27 J over 19 s.
    spend(100, 27);
    loop.advance(19s);
    ASSERT_EQ(engine->ticks.get(), 15);
    EXPECT_DOUBLE_EQ(engine->apps->front().watts, 1) << "the tick's sample spans the 30 s since the start-up";
}

TEST_F(EnergyReadings, AnEmptyMeasurementKeepsTheFiguresAndAGoneEngineCallsNothing)
{
    auto engine = deciding();
    AppUsage kept;
    kept.id = "kept";
    engine->apps = {kept};
    int called = 0;
    // No process is running, so the sample is empty; the callback comes all the same, and the old
    // figures stay.
    engine->sampleEnergyNow([&] { ++called; });
    loop.advance(1s);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(engine->apps->front().id, "kept");

    engine->sampleEnergyNow([&] { ++called; });
    // Destroys the engine while its second is still running; the pending timer must then neither
    // touch it nor call back, so the count stays at 1.
    engine.reset();
    loop.advance(1s);
    EXPECT_EQ(called, 1);
}

} // namespace
} // namespace quorvello
