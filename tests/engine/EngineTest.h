#pragma once

#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "engine/Engine.h"
#include "host/Fakes.h"
#include "support/Printers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvello::testing {

// Engines on virtual time in a temporary HOME, reading fake services: by default a machine with its lid open,
// no battery, a nominal thermal state and no network addresses. Times of day read in UTC and the C locale.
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
    ScopedHost host{{.clock = &loop,
                     .powerManagement = &power,
                     .batteryController = &batteryController,
                     .displayConfiguration = &displays,
                     .network = &network,
                     .thermalMonitor = &thermal}};

    std::shared_ptr<Engine> start(bool passive) { return Engine::create(loop, loop, passive); }
    // A passive engine whose setup works, so that it decides: a hold it starts or ends only sets `holding`.
    std::shared_ptr<Engine> deciding()
    {
        auto engine = start(true);
        engine->setupReady = true;
        return engine;
    }
    Time now() const { return loop.now(); }
};

inline Config withMode(Mode mode)
{
    Config config;
    config.mode = mode;
    return config;
}

inline BatteryReading onBattery(int percent)
{
    return {.percent = percent, .watts = 8, .onAC = false, .charging = false, .minutesLeft = std::nullopt};
}

} // namespace quorvello::testing
