#pragma once

#include "machine/Machine.h"
#include "machine/StateFileWatch.h"

#include <cstddef>
#include <memory>

namespace quorvello {

// The machine's state for readers that ask often (the host services read the lid angle once a second): from the
// second reading on, the state file is read again only after it changed, as inotify reports it; without a machine's
// folder to watch it is read at every call. One cache is not for several threads at once; `of` and `current` share
// one for the whole process.
class StateCache {
public:
    explicit StateCache(Machine machine);

    // The state as it is now; null when there is no readable state.
    std::shared_ptr<const MachineState> state();
    // How often the state file has been read.
    std::size_t reads() const { return reads_; }

    // The state of `machine` from the process's cache, which follows the machine last asked about.
    static std::shared_ptr<const MachineState> of(const Machine& machine);
    // The state of the machine that QUORVELLO_ROOT names, from the process's cache.
    static std::shared_ptr<const MachineState> current();

private:
    Machine machine_;
    StateFileWatch watch_;
    std::shared_ptr<const MachineState> state_;
    bool fresh_ = false;
    std::size_t reads_ = 0;
};

} // namespace quorvello
