#pragma once

#include "core/VirtualLoop.h"
#include "engine/Engine.h"
#include "host/Fakes.h"
#include "support/LocalNotifications.h"

#include <memory>

namespace quorvello::bench {

// An active engine on virtual time, with the notifications it posts; the host's network and thermal state are fakes.
struct BenchEngine {
    VirtualLoop loop;
    FakeNetworkMonitor network;
    FakeThermalMonitor thermal;
    ScopedHost host{{.clock = &loop, .network = &network, .thermalMonitor = &thermal}};
    testing::LocalNotifications notifications;
    std::shared_ptr<Engine> engine = Engine::create(loop, loop, notifications, false);
};

} // namespace quorvello::bench
