#pragma once

#include "core/IsoTime.h"
#include "core/VirtualLoop.h"
#include "host/Fakes.h"

namespace quorvello::testing {

// A computer whose processes, running applications and power assertions are the test's own, on virtual time from
// noon UTC on 1 March 2025.
struct FakeComputer {
    VirtualLoop clock{*IsoTime::parse("2025-03-01T12:00:00Z")};
    FakeProcessTable table;
    FakeRunningApps apps;
    FakePowerAssertions assertions;
    ScopedHost host{{.clock = &clock, .processes = &table, .runningApps = &apps, .powerAssertions = &assertions}};
};

} // namespace quorvello::testing
