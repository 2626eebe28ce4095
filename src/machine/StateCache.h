#pragma once

#include "core/Inotify.h"
#include "machine/Machine.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quorvello {

// The machine's state for readers that ask often (the host services read the lid angle once a second). From the
// second reading on it follows the state file through the change notices of the machine's folder and reads the file
// again only after one; while no notice can be had (no machine's folder, or the user has no inotify instance or
// watch left) it reads the file at every call, and tries again for notices. Either way the state is parsed again
// only when the file's content changed. One cache is not for several threads at once; `of` and `current` share one
// for the whole process.
class StateCache {
public:
    explicit StateCache(Machine machine, Inotify& notices = Inotify::process());

    // The state as it is now; null when there is no readable state.
    std::shared_ptr<const MachineState> state();
    // How often the state has been taken anew from the file: a content that changed.
    std::size_t reads() const { return reads_; }

    // The state of `machine` from the process's cache, which follows the machine last asked about.
    static std::shared_ptr<const MachineState> of(const Machine& machine);
    // The state of the machine that QUORVELLO_ROOT names, from the process's cache.
    static std::shared_ptr<const MachineState> current();

private:
    void subscribe();

    Machine machine_;
    Inotify& notices_;
    // Set by the notices that concern the state file, from whichever thread reads them.
    std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(false);
    Inotify::Subscription subscription_;
    // Whether the file was read once, its content as last read (nothing without a file) and the state it holds.
    bool looked_ = false;
    std::optional<std::string> text_;
    std::shared_ptr<const MachineState> state_;
    std::size_t reads_ = 0;
};

} // namespace quorvello
