#pragma once

#include "host/SystemPaths.h"
#include "machine/Knobs.h"
#include "machine/Machine.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stand-ins for the Mac's command-line tools: one executable that acts as the tool it was started as. Each
// finds its machine from the path it was started by (the root is what precedes the tool's system path) or else
// from QUORVELLO_ROOT, refuses to run without one, and passes the root on to every program it starts.
namespace quorvello::StandIns {

struct Invocation {
    std::string name;
    std::vector<std::string> args;
    Machine machine;
};

using Tool = int (*)(const Invocation&);

struct StandIn {
    std::string_view name;
    SystemPath path;
    Tool tool;
    // The tool runs for long and is seen in process scans: it is installed as a file of its own rather than a
    // symbolic link, so that its processes run the tool's path, as on a Mac, and not the machine's executable.
    bool ownFile = false;
};

// Every stand-in, in the order of the documentation.
const std::vector<StandIn>& all();
const StandIn* find(std::string_view name);

// The machine's root for a tool started as `argv0` whose system path is `systemPath`: the part of the invoked
// path before the system path, else QUORVELLO_ROOT. Nothing when neither names a root other than "/".
std::optional<std::string> rootFor(std::string_view argv0, std::string_view systemPath);

// Runs the stand-in `standIn` with the process's arguments; the exit status.
int run(const StandIn& standIn, int argc, char** argv);

// Writes "<tool>: <message>" and a line end to standard error; returns `status`.
int fail(const Invocation& invocation, std::string_view message, int status = 1);
// The machine's state, or nothing after telling that there is none.
std::optional<MachineState> state(const Invocation& invocation);
// Changes the machine's state; 0, or 1 after telling that the state could not be changed.
int change(const Invocation& invocation, const std::function<void(MachineState&)>& edit);
// When the knob for `operation` is set: tells so ("<what>: operation refused" or "<what>: operation failed") and
// gives the knob's exit status.
std::optional<int> knobFailure(const Invocation& invocation, const MachineState& state, std::string_view knob,
                               std::string_view what);

int pmset(const Invocation& invocation);
int tmutil(const Invocation& invocation);
int defaults(const Invocation& invocation);
int sudo(const Invocation& invocation);
int launchctl(const Invocation& invocation);
int osascript(const Invocation& invocation);
int caffeinate(const Invocation& invocation);
int xcrun(const Invocation& invocation);
int open(const Invocation& invocation);

// The text of `pmset -g custom` for the state.
std::string pmsetCustom(const MachineState& state);

} // namespace quorvello::StandIns
