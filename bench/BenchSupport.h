#pragma once

#include "machine/Machine.h"
#include "support/TempDir.h"

namespace quorvello::bench {

// A temporary HOME, and with it a state folder, while it lives.
using BenchHome = testing::TempHome;

// A fresh emulated machine in a temporary folder, named by QUORVELLO_ROOT while it lives.
class BenchMachine {
public:
    BenchMachine() { Machine(root_.path().string()).write(MachineState::fresh()); }

private:
    testing::TempDir root_{"quorvello-bench"};
    testing::ScopedEnv named_{"QUORVELLO_ROOT", root_.path().string()};
};

} // namespace quorvello::bench
