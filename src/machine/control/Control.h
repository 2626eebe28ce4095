#pragma once

#include "machine/Machine.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// quorvello-machine, the control tool of the emulated machine: it creates a machine at QUORVELLO_ROOT, shows its
// state, changes it as events would (the lid, the battery and charger, heat, displays, sleep and wake, the screen
// lock, the password prompt, failure knobs, power assertions, simulators, running applications) and runs its
// launchd, and runs the actions of the system's Shortcuts.
namespace quorvello::Control {

using Args = std::vector<std::string>;

struct Command {
    std::string_view name;
    // The arguments, as the usage text shows them.
    std::string_view usage;
    std::string_view what;
    int (*run)(const Machine& machine, const Args& args);
};

// Every command, in the order of the usage text.
const std::vector<Command>& commands();
// Runs the control tool with the process's arguments; the exit status.
int main(int argc, char** argv);

// Exit statuses: 0 done, 1 failed, 2 not understood.
int failed(std::string_view message);
int usage(std::string_view command);
// Changes the machine's state; 0, or 1 after saying that it could not be changed.
int change(const Machine& machine, const std::function<void(MachineState&)>& edit);

// The commands, by the file that holds them.
int init(const Machine& machine, const Args& args);
int app(const Machine& machine, const Args& args);
int launch(const Machine& machine, const Args& args);
int dock(const Machine& machine, const Args& args);
int show(const Machine& machine, const Args& args);
int events(const Machine& machine, const Args& args);
int knobs(const Machine& machine, const Args& args);
int launchd(const Machine& machine, const Args& args);
int set(const Machine& machine, const Args& args);
int unset(const Machine& machine, const Args& args);
int knob(const Machine& machine, const Args& args);
int prompt(const Machine& machine, const Args& args);
int lid(const Machine& machine, const Args& args);
int battery(const Machine& machine, const Args& args);
int thermal(const Machine& machine, const Args& args);
int display(const Machine& machine, const Args& args);
int sleep(const Machine& machine, const Args& args);
int wake(const Machine& machine, const Args& args);
int lock(const Machine& machine, const Args& args);
int unlock(const Machine& machine, const Args& args);
int grace(const Machine& machine, const Args& args);
int assertion(const Machine& machine, const Args& args);
int simulator(const Machine& machine, const Args& args);
int energy(const Machine& machine, const Args& args);
int shortcuts(const Machine& machine, const Args& args);

} // namespace quorvello::Control
