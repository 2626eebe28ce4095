/*
 * Finds the emulated machine a tool belongs to, starts the tool on it and gives the tools their
 * common ways to read state, change it and fail. run takes the root from rootFor, puts it in the
 * environment, builds the Invocation and calls the function of the table entry. A tool then reads
 * a snapshot through state, asks knobFailure whether it is meant to fail, and writes through
 * change, which edits the machine's state and not that snapshot. The helpers report their failures
 * through fail, so a message starts with the tool's name.
 */
#include "machine/tools/StandIns.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace quorvello::StandIns {

namespace {

namespace fs = std::filesystem;

// The path the tool was started by, without resolving links: a name without a slash is looked up in PATH as the
// shell did.
std::optional<std::string> invokedPath(std::string_view argv0)
{
    // The path is made absolute and tidied as text only: "./bin/../pmset" started in /tmp/m
    // becomes "/tmp/m/pmset". Following a symbolic link would lose the tool's own path, which
    // rootFor needs.
    if (argv0.find('/') != std::string_view::npos) {
        fs::path path(argv0);
        std::error_code error;
        if (path.is_relative())
            path = fs::current_path(error) / path;
        return path.lexically_normal().string();
    }
    const char* search = std::getenv("PATH");
    std::string_view rest = search ? search : "";
    while (!rest.empty()) {
        auto end = rest.find(':');
        std::string folder(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // An empty entry in PATH stands for the current folder. The candidate contains a slash, so
        // the call below takes the first branch and goes no deeper.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + std::string(argv0);
        if (::access(candidate.c_str(), X_OK) == 0)
            return invokedPath(candidate);
    }
    return std::nullopt;
}

} // namespace

// Built on the first call and kept until the process ends, so the pointers that find returns stay
// valid.
const std::vector<StandIn>& all()
{
    static const std::vector<StandIn> standIns = {
        {"pmset", SystemPaths::pmset, pmset},
        {"tmutil", SystemPaths::tmutil, tmutil},
        {"defaults", SystemPaths::defaults, defaults},
        {"sudo", SystemPaths::sudo, sudo},
        {"launchctl", SystemPaths::launchctl, launchctl},
        {"osascript", SystemPaths::osascript, osascript},
        {"caffeinate", SystemPaths::caffeinate, caffeinate, true},
        {"xcrun", SystemPaths::xcrun, xcrun},
        {"open", SystemPaths::open, open},
    };
    return standIns;
}

const StandIn* find(std::string_view name)
{
    for (const StandIn& standIn : all())
        if (standIn.name == name)
            return &standIn;
    return nullptr;
}

std::optional<std::string> rootFor(std::string_view argv0, std::string_view systemPath)
{
    if (const auto invoked = invokedPath(argv0))
        if (auto root = SystemPaths::rootBefore(*invoked, systemPath))
            return root;
    std::string root = SystemPaths::root();
    if (root == "/")
        return std::nullopt;
    return root;
}

int run(const StandIn& standIn, int argc, char** argv)
{
    // Without an argv[0] the tool's bare name is used, which invokedPath looks up in PATH.
    auto root = rootFor(argc > 0 ? argv[0] : standIn.name, standIn.path.named());
    if (!root) {
        std::cerr << standIn.name
                  << ": no emulated machine: start me inside a machine's root or set QUORVELLO_ROOT\n";
        return 1;
    }
    ::setenv("QUORVELLO_ROOT", root->c_str(), 1);
    Invocation invocation{std::string(standIn.name), {}, Machine(*root)};
    // argv[0] is left out, so args[0] is the first real argument.
    for (int i = 1; i < argc; ++i)
        invocation.args.emplace_back(argv[i]);
    return standIn.tool(invocation);
}

int fail(const Invocation& invocation, std::string_view message, int status)
{
    std::cerr << invocation.name << ": " << message << "\n";
    return status;
}

std::optional<MachineState> state(const Invocation& invocation)
{
    auto current = invocation.machine.read();
    if (!current)
        fail(invocation, "no emulated machine at " + invocation.machine.root());
    return current;
}

// The edit returns nothing, so a tool that must know what happened inside it captures a flag by
// reference, as launchctl does.
int change(const Invocation& invocation, const std::function<void(MachineState&)>& edit)
{
    if (invocation.machine.update(edit))
        return 0;
    return fail(invocation, "cannot change " + invocation.machine.stateFile());
}

// An empty result means carry on; otherwise the message is already written and the caller returns
// the value as its exit status.
std::optional<int> knobFailure(const Invocation& invocation, const MachineState& state, std::string_view knob,
                               std::string_view what)
{
    auto failure = Knobs::failure(state, knob);
    if (!failure)
        return std::nullopt;
    return fail(invocation, std::string(what) + (failure->refused ? ": operation refused" : ": operation failed"),
                failure->status);
}

} // namespace quorvello::StandIns
