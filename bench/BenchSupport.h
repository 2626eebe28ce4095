#pragma once

#include "host/Fakes.h"
#include "machine/Machine.h"
#include "platform/Procs.h"
#include "support/Bundles.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// An idle program started as the app `name`, from its bundle in `folder`, and listed among `running`'s apps; the
// process ends with the returned child.
inline std::unique_ptr<testing::ChildProcess> launchIdleApp(const std::filesystem::path& folder,
                                                            const std::string& name, FakeRunningApps& running)
{
    const auto bundle = folder / (name + ".app");
    const auto executable = testing::copyExecutable(bundle, testing::idleProgram(), name);
    auto child = std::make_unique<testing::ChildProcess>(std::vector<std::string>{executable.string()});
    RunningApps::App record;
    record.pid = child->pid();
    record.start = Procs::startTime(record.pid).value_or(0);
    record.bundleId = "com.example." + name;
    record.bundlePath = bundle.string();
    record.name = name;
    running.apps.push_back(std::move(record));
    return child;
}

} // namespace quorvello::bench
