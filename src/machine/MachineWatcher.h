#pragma once

#include "core/FileWatch.h"
#include "core/Loop.h"
#include "machine/Machine.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorvello {

// Follows the machine's state and calls back on the loop's thread after every change that altered it, with the state
// before and after: through the change notices of the machine's folder, and, while none can be had, by looking at
// the state every second (FileWatch), which is more often than anything that follows the machine needs. Several
// writes in quick succession may arrive as one change.
class MachineWatcher {
public:
    using OnChange = std::function<void(const MachineState& before, const MachineState& after)>;

    // How often the state is looked at while no change notice can be had.
    static constexpr Duration pollInterval = std::chrono::seconds(1);

    // Starts watching; nothing when there is no machine's folder.
    static std::unique_ptr<MachineWatcher> start(Machine machine, Loop& loop, OnChange onChange);

    MachineWatcher(const MachineWatcher&) = delete;
    MachineWatcher& operator=(const MachineWatcher&) = delete;

    // The state as last seen.
    const MachineState& current() const { return *current_; }

private:
    MachineWatcher(Machine machine, Loop& loop, OnChange onChange);
    void look();

    Machine machine_;
    OnChange onChange_;
    // Begins before the first reading, which it covers.
    std::optional<FileWatch> watch_;
    std::shared_ptr<const MachineState> current_;
};

} // namespace quorvello
