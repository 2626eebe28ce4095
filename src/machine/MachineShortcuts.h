#pragma once

#include "host/Shortcuts.h"
#include "machine/MachineState.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The machine's Shortcuts ("shortcuts" in the state, docs/emulated-machine.md): the actions each app registered,
// kept after the app quits; the process that serves an app's actions; and the runs handed over to it, each with
// its answer once the app gave one.
namespace quorvello::MachineShortcuts {

// A process, told apart from a later one with its pid by its start time (µs since 1970).
struct Process {
    pid_t pid = 0;
    std::uint64_t start = 0;
};

// An app's registered actions.
struct App {
    std::string bundleId;
    // The name the system puts into the phrases.
    std::string name;
    Shortcuts::Catalog catalog;
};

// One run handed to an app.
struct Run {
    std::int64_t id = 0;
    std::string bundleId;
    Shortcuts::Run run;
};

// The action a title or a phrase names.
struct Named {
    App app;
    Shortcuts::Action action;
};

// Lists the app's actions in place of those it listed before.
void registerApp(MachineState& state, const App& app);
// The registered apps, by bundle identifier; a record of another shape is skipped.
std::vector<App> apps(const MachineState& state);
// The phrase with the app's name filled in.
std::string phrase(const Shortcuts::AppShortcut& shortcut, std::string_view appName);
// The action whose title, or whose app shortcut's phrase, is exactly this text; titles first, apps in order.
std::optional<Named> named(const MachineState& state, std::string_view text);

// The process now serving the app's runs, replacing the one before.
void serve(MachineState& state, std::string_view bundleId, Process server);
// Ends the serving by that process, if it still serves.
void stopServing(MachineState& state, std::string_view bundleId, Process server);
// Whether a process that still runs serves the app.
bool served(const MachineState& state, std::string_view bundleId);

// Hands a run over, for `caller`, which waits for the answer; its id. Runs whose caller has ended are dropped.
std::int64_t hand(MachineState& state, const Shortcuts::Run& run, std::string_view bundleId, Process caller);
// The runs of the app that no process has taken yet and whose caller still waits, in order.
std::vector<Run> waiting(const MachineState& state, std::string_view bundleId);
// Takes a waiting run for `server`; false when it was taken or withdrawn meanwhile.
bool take(MachineState& state, std::int64_t id, Process server);
// The app's answer to a run; an answer without a dialog says the app has no such action.
void answer(MachineState& state, std::int64_t id, const std::optional<Shortcuts::Answer>& answer);
// The answer given to the run, once there is one: nothing inside for "no such action".
std::optional<std::optional<Shortcuts::Answer>> answerTo(const MachineState& state, std::int64_t id);
// Removes the run and whatever was answered.
void withdraw(MachineState& state, std::int64_t id);

} // namespace quorvello::MachineShortcuts
