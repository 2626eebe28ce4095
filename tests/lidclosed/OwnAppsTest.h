#pragma once

#include "engine/EngineTest.h"
#include "platform/Procs.h"
#include "support/Bundles.h"
#include "support/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvello::testing {

// A passive engine on virtual time whose processes are only those the test starts (`own`): copies of the idle program in
// app bundles of their own, listed as regular running apps, and plain processes outside any app.
struct OwnAppsTest : EngineTest {
    TempDir applications{"quorvello-applications"};
    FakeRunningApps running;
    FakePowerAssertions assertions;
    ScopedHost processes{{.runningApps = &running, .powerAssertions = &assertions}};
    std::shared_ptr<Engine> engine = deciding();
    std::vector<std::unique_ptr<ChildProcess>> children;

    std::string bundleOf(const std::string& name) const { return (applications / (name + ".app")).string(); }
    // The app `name` with this bundle identifier, started.
    ChildProcess& launch(const std::string& name, const std::string& bundleId)
    {
        const auto executable = copyExecutable(bundleOf(name), idleProgram(), name);
        ChildProcess& child = start(executable.string());
        RunningApps::App app;
        app.pid = child.pid();
        app.start = Procs::startTime(child.pid()).value();
        app.bundleId = bundleId;
        app.bundlePath = bundleOf(name);
        app.name = name;
        running.apps.push_back(std::move(app));
        return child;
    }
    // A process running this program.
    ChildProcess& start(const std::string& program = idleProgram())
    {
        children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{program}));
        own.mine.push_back(children.back()->pid());
        return *children.back();
    }
};

} // namespace quorvello::testing
