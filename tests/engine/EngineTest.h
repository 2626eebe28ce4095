#pragma once

#include "agents/FakeAgentSampler.h"
#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "engine/Engine.h"
#include "host/Fakes.h"
#include "host/SystemLog.h"
#include "hostlinux/LinuxServices.h"
#include "support/LocalNotifications.h"
#include "support/OwnProcesses.h"
#include "support/Printers.h"
#include "support/TempDir.h"
#include "support/TempMachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvello::testing {

// Engines on virtual time in a temporary HOME, reading fake services: by default a machine with its lid open,
// no battery, a nominal thermal state and no network addresses, whose sleep and wake notices the test sends.
// Times of day read in UTC and the C locale. The processes an engine lists are only those the test puts in `own`,
// so that a lid-closed session never pauses another's process on this computer.
struct EngineTest : ::testing::Test {
    TempHome home;
    ScopedEnv zone{"TZ", "UTC"};
    ScopedEnv locale{"LC_ALL", "C"};
    // 1740830400 seconds since 1970.
    VirtualLoop loop{*IsoTime::parse("2025-03-01T12:00:00Z")};
    FakePowerManagement power;
    FakeBatteryController batteryController;
    FakeDisplayConfiguration displays;
    FakeNetworkMonitor network;
    FakeThermalMonitor thermal;
    FakeSystemPower systemPower;
    OwnProcesses own;
    ScopedHost host{{.clock = &loop,
                     .powerManagement = &power,
                     .batteryController = &batteryController,
                     .displayConfiguration = &displays,
                     .network = &network,
                     .thermalMonitor = &thermal,
                     .systemPower = &systemPower,
                     .processes = &own}};

    // The notifications between processes that the engines observe.
    LocalNotifications notifications;
    // What the engines' agent sampler finds at each sampling: nothing of this computer's processes, only what the
    // test puts here.
    FakeAgents agents;

    std::shared_ptr<Engine> start(bool passive) { return startOn(loop, loop, passive); }
    // An engine reading the time from `clock` and running on `engineLoop`.
    std::shared_ptr<Engine> startOn(Clock& clock, Loop& engineLoop, bool passive)
    {
        return Engine::create(clock, engineLoop, notifications, passive, std::make_unique<FakeAgentSampler>(agents));
    }
    // An engine whose agents are found by the process scan, for a test whose host reads a process table of its own.
    std::shared_ptr<Engine> startScanning(bool passive) { return Engine::create(loop, loop, notifications, passive); }
    // A passive engine whose setup works, so that it decides: a hold it starts or ends only sets `holding`.
    std::shared_ptr<Engine> deciding() { return decides(start(true)); }
    static std::shared_ptr<Engine> decides(std::shared_ptr<Engine> engine)
    {
        engine->setupReady = true;
        return engine;
    }
    Time now() const { return loop.now(); }
    // The battery controller keeps a running total of the load, so that a measurement over time can be made.
    void accumulating()
    {
        batteryController.controller = Json{{"CurrentCapacity", 50}, {"MaxCapacity", 100},
                                             {"PowerTelemetryData",
                                              {{"SystemLoad", 9000},
                                               {"AccumulatedSystemLoad", 81000},
                                               {"SystemLoadAccumulatorCount", 9}}}};
    }
};

// Active engines that switch sleep for real: the power manager is an emulated machine's (its sleep switch and lid),
// whose sudo rule lets this user switch sleep off and on and ask for sleep; the other services stay fakes. What
// the engine would write to the system log is caught in `logged`.
struct EngineMachineTest : EngineTest {
    TempMachine machine;
    LinuxPowerManagement machinePower;
    ScopedHost onMachine{{.powerManagement = &machinePower}};
    std::vector<std::string> logged;
    SystemLog::ScopedSink log{[this](std::string_view line) { logged.emplace_back(line); }};

    EngineMachineTest() { machine.allowPmset({"-a disablesleep 1", "-a disablesleep 0", "sleepnow"}); }

    // An active engine whose setup counts as done, deciding in these settings.
    std::shared_ptr<Engine> active(const Config& config = {})
    {
        auto engine = start(false);
        engine->setupReady = true;
        engine->apply(config, false);
        engine->evaluate();
        return engine;
    }
    // Runs the machine's control tool.
    void control(const std::vector<std::string>& args) const
    {
        const auto result = machine.control(args);
        ASSERT_EQ(result.code, 0) << result.out;
    }
    void knob(const std::string& name, const std::string& setting) const { control({"knob", name, setting}); }
    bool sleepDisabled() const { return machine.state().sleepDisabled(); }
    bool asleep() const { return machine.state().sleepState().asleep; }
    // The failures of `pmset <arguments>` written to the system log.
    int failures(const std::string& arguments) const
    {
        int count = 0;
        for (const auto& line : logged)
            count += line.starts_with("Quorvello: pmset " + arguments + " failed");
        return count;
    }
    // Moves virtual time on by `count` ticks.
    void ticks(int count) { loop.advance(count * std::chrono::seconds(2)); }
};

inline Config withMode(Mode mode)
{
    Config config;
    config.mode = mode;
    return config;
}

// A session of an agent kind with this id and name, last found busy at `lastActive`.
inline AgentSession agentSession(const std::string& id, const std::string& name, Time lastActive)
{
    AgentSession session;
    session.kind.id = id;
    session.kind.name = name;
    session.lastActive = lastActive;
    return session;
}

inline BatteryReading onBattery(int percent)
{
    return {.percent = percent, .watts = 8, .onAC = false, .charging = false, .minutesLeft = std::nullopt};
}

} // namespace quorvello::testing
