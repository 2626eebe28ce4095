#pragma once

#include "core/Clock.h"
#include "core/Loop.h"
#include "machine/Machine.h"
#include "machine/MachineWatcher.h"

#include <memory>

namespace quorvello {

// What the machine does by itself as time passes, while something runs it: the battery controller updates its
// power telemetry every 30 seconds, and a machine asleep wakes when a scheduled relative wake falls due.
class Clockwork {
public:
    static constexpr Duration telemetryPeriod = std::chrono::seconds(30);

    Clockwork(Machine machine, const Clock& clock, Loop& loop);
    ~Clockwork() { wake_.cancel(); }
    Clockwork(const Clockwork&) = delete;
    Clockwork& operator=(const Clockwork&) = delete;

    // Starts on the loop; false when there is no machine.
    bool start();

private:
    void planWake(const MachineState& state);

    Machine machine_;
    const Clock& clock_;
    Loop& loop_;
    std::unique_ptr<MachineWatcher> watcher_;
    ScopedTask telemetry_;
    TaskHandle wake_;
};

} // namespace quorvello
