#pragma once

#include "machine/Machine.h"
#include "platform/Shell.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::testing {

// A fresh emulated machine made by the real control tool in a temporary root, named by QUORVELLO_ROOT for the
// test's life. Simulator devices booted on it are shut down at the end.
class TempMachine {
public:
    TempMachine();
    ~TempMachine();

    const Machine& machine() const { return machine_; }
    const std::string& root() const { return machine_.root(); }
    // A system path on this machine.
    std::string path(std::string_view systemPath) const { return machine_.path(systemPath); }
    MachineState state() const;
    // The lines of the machine's events log (machine/events.log), oldest first, and a fresh start of it.
    std::vector<std::string> events() const;
    void forgetEvents() const;

    // Runs quorvello-machine with these arguments.
    Shell::Result control(const std::vector<std::string>& args) const;
    // Runs the machine's program at this system path.
    Shell::Result run(std::string_view systemPath, const std::vector<std::string>& args) const;
    // Starts the application bundle as `quorvello-machine launch` does and gives its pid; the app is ended with the
    // machine.
    pid_t launch(const std::string& bundlePath);
    // Installs a sudoers rule file with this text.
    void installRule(const std::string& text, const std::string& name = "quorvello") const;
    // Installs a rule that lets this process's user run the machine's pmset as root, without a password, with each
    // of these argument lines ("-a disablesleep 0").
    void allowPmset(const std::vector<std::string>& argumentLines) const;

private:
    TempDir dir_;
    ScopedEnv root_;
    Machine machine_;
    // The apps launched, with their start times.
    std::vector<std::pair<pid_t, std::uint64_t>> launched_;
};

// The path of the quorvello-machine executable.
std::string machineExecutable();

} // namespace quorvello::testing
