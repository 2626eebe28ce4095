#pragma once

#include "core/UniqueFd.h"
#include "machine/Machine.h"

namespace quorvello {

// The machine's state file as inotify reports it: replaced, written, created, removed or its mode changed, or the
// machine's folder itself gone.
class StateFileWatch {
public:
    // Watches nothing.
    StateFileWatch() = default;
    // Watches the machine's folder; watches nothing when there is no such folder.
    explicit StateFileWatch(const Machine& machine);

    bool watching() const { return watching_; }
    // The descriptor that becomes readable with each report, for a loop to watch.
    int fd() const { return inotify_.get(); }
    // Takes every report since the last call. True when one concerned the state file, when reports were lost, or
    // when the folder went (which ends the watch).
    bool changed();

private:
    UniqueFd inotify_;
    bool watching_ = false;
};

} // namespace quorvello
