#pragma once

#include "support/TempDir.h"

#include <chrono>

namespace quorvello::testing {

// A step of the system clock as the programs that a test starts see it, with nothing outside the test changed: the
// test process moves into a mount namespace of its own, which the programs it starts from then on share, with a
// /dev/shm of its own (where the boot's record was kept before, host/BootRecord.h). step() then mounts over /proc/stat
// a copy whose boot time lies as much later as a step of the clock moves it; the time of day itself stays, since no
// namespace has a clock of its own. Needs root: without it, or when a mount fails, ready() is false.
class ClockStep {
public:
    ClockStep();
    ~ClockStep();
    ClockStep(const ClockStep&) = delete;
    ClockStep& operator=(const ClockStep&) = delete;

    bool ready() const { return ready_; }
    // The boot time as a step of the clock `by` ahead leaves it, from the kernel's own: a step of 0 takes the steps
    // before back. The copy leaves out the count of processes started since boot, which would stand still in it:
    // without it, a process table's mark tells nothing, and the processes are listed at every look. False when the
    // copy could not be mounted.
    bool step(std::chrono::seconds by);

private:
    TempDir folder_;
    bool ready_ = false;
    bool stepped_ = false;
};

} // namespace quorvello::testing
