#pragma once

#include "core/Loop.h"
#include "machine/Machine.h"
#include "machine/StateFileWatch.h"

#include <functional>
#include <memory>

namespace quorvello {

// Follows the machine's state through inotify and calls back on the loop's thread after every change that
// altered it, with the state before and after. Several writes in quick succession may arrive as one change.
class MachineWatcher {
public:
    using OnChange = std::function<void(const MachineState& before, const MachineState& after)>;

    // Starts watching; nothing when the machine's folder cannot be watched (no machine there).
    static std::unique_ptr<MachineWatcher> start(Machine machine, Loop& loop, OnChange onChange);

    MachineWatcher(const MachineWatcher&) = delete;
    MachineWatcher& operator=(const MachineWatcher&) = delete;

    // The state as last seen.
    const MachineState& current() const { return *current_; }

private:
    MachineWatcher(Machine machine, StateFileWatch watch, OnChange onChange);
    void onReadable();

    Machine machine_;
    StateFileWatch watch_;
    OnChange onChange_;
    std::shared_ptr<const MachineState> current_;
    ScopedTask task_;
};

} // namespace quorvello
