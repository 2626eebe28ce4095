#pragma once

#include "engine/EngineTest.h"
#include "machine/Assertions.h"
#include "platform/Procs.h"
#include "platform/Setup.h"
#include "support/Bundles.h"
#include "support/ChildProcess.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvello::testing {

// Active engines on virtual time whose lid-closed sessions change an emulated machine of the test's own: its sleep
// switch, lid, displays, brightness, power assertions, Low Power Mode and Time Machine, through the machine's tools
// and the rule the setup installs. What they change shows, in order, in the machine's events log. The processes
// they may pause are only the test's own; the running apps are the test's list.
struct ClosedSessionTest : EngineMachineTest {
    LinuxDisplayConfiguration machineDisplays;
    LinuxPowerAssertions machineAssertions;
    FakeRunningApps running;
    ScopedHost onMachineToo{
        {.displayConfiguration = &machineDisplays, .runningApps = &running, .powerAssertions = &machineAssertions}};
    TempDir applications{"quorvello-applications"};
    std::vector<std::unique_ptr<ChildProcess>> children;

    ClosedSessionTest() { machine.installRule(Setup::sudoersText(Setup::ruleUser())); }

    // An active engine in these settings that holds the Mac awake for a hold named "Training".
    std::shared_ptr<Engine> held(const Config& config = {})
    {
        auto engine = active(config);
        engine->addHold("Training", std::nullopt, std::nullopt, std::nullopt);
        return engine;
    }
    // The lid closed or opened on the machine, and the engine's lid watcher told, without time passing; the events
    // log starts afresh just before. An engine without a watcher notices it at its next tick.
    void lid(bool closed)
    {
        machine.forgetEvents();
        control({"lid", closed ? "close" : "open"});
        loop.runReady();
    }
    // A running app of the person's own, a copy of the idle program in a bundle, listed among the running apps.
    ChildProcess& launch(const std::string& name)
    {
        const auto bundle = applications / (name + ".app");
        const auto executable = copyExecutable(bundle, idleProgram(), name);
        children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{executable.string()}));
        ChildProcess& child = *children.back();
        own.mine.push_back(child.pid());
        RunningApps::App app;
        app.pid = child.pid();
        app.start = Procs::startTime(child.pid()).value();
        app.bundleId = "com.example." + name;
        app.bundlePath = bundle.string();
        app.name = name;
        running.apps.push_back(std::move(app));
        return child;
    }
    // A process outside any app, a copy of the idle program under this file name.
    ChildProcess& runNamed(const std::string& name) { return runAt(applications / name); }
    // A process running a copy of the idle program at this path.
    ChildProcess& runAt(const std::filesystem::path& program)
    {
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file(idleProgram(), program);
        children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}));
        own.mine.push_back(children.back()->pid());
        return *children.back();
    }
    // The process holds the speakers open, through a power assertion on the machine.
    void playsAudio(pid_t pid) const
    {
        control({"assertion", "add", std::to_string(pid), "PreventUserIdleSystemSleep", "Playing", "--resource",
                 "audio-out"});
    }
    // The processes the session has paused (true) or slowed (false), as its journal records them.
    std::map<pid_t, bool> touchedNow(const Engine& engine) const
    {
        std::map<pid_t, bool> found;
        for (const Touched& entry : engine.touched.get())
            found[entry.pid] = entry.paused;
        return found;
    }
    bool lowPowerOn() const { return machine.state().lowPowerMode(); }
    // This process's power assertions on the machine.
    Json ownAssertions() const
    {
        return Assertions::byProcess(machine.state()).value(std::to_string(::getpid()), Json::array());
    }
    double brightness() const { return machine.state().builtInDisplay().value().brightness; }
    bool builtInOn() const { return machine.state().builtInDisplay().value().enabled; }
    bool backupsOn() const { return *machine.state().preference("com.apple.TimeMachine", "AutoBackup") == true; }
};

} // namespace quorvello::testing
