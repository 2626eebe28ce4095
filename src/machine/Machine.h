#pragma once

#include "machine/MachineState.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// The emulated machine that lives under a root folder: its state file "machine/state.json" (see
// docs/emulated-machine.md) and the system paths resolved under the root. Any number of processes read and change
// it at once: readers see a complete state (it is replaced by rename), and changes are made under a lock so that
// none is lost.
class Machine {
public:
    explicit Machine(std::string root);
    // The machine named by QUORVELLO_ROOT (its root is "/" when that is unset).
    static Machine current();

    const std::string& root() const { return root_; }
    // "<root>/machine", the machine's own folder, and the state file in it.
    std::string folder() const;
    std::string stateFile() const;
    // "machine/events.log": the events of every change made through update(), one line each (MachineEvents), in
    // the order the changes were made.
    std::string eventsLog() const;
    // An absolute path as the system names it, on this machine.
    std::string path(std::string_view systemPath) const;

    // Whether the state file exists.
    bool exists() const;
    // The state as it is now, or nothing when there is no readable state.
    std::optional<MachineState> read() const;
    // Reads the state, lets `change` edit it and writes it back when it changed, all under the machine's lock, and
    // appends the change's events to the events log.
    // The returned state is the one in force afterwards; nothing when the state could not be read or written
    // (then nothing was changed).
    std::optional<MachineState> update(const std::function<void(MachineState&)>& change) const;
    // Replaces the whole state (creating the machine's folder), under the lock.
    bool write(const MachineState& state) const;

private:
    std::string root_;
};

} // namespace quorvello
