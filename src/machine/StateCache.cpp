#include "machine/StateCache.h"

#include <mutex>
#include <optional>

namespace quorvello {

StateCache::StateCache(Machine machine) : machine_(std::move(machine)) {}

std::shared_ptr<const MachineState> StateCache::state()
{
    // Watched from the second reading on, so that a process that reads once (a command-line role) takes none of
    // the user's few inotify instances; a folder that appeared, or came back, is watched from then on. The watch
    // begins before the read it covers.
    if (!watch_.watching() && reads_ > 0)
        watch_ = StateFileWatch(machine_);
    if (watch_.changed() || !fresh_ || !watch_.watching()) {
        auto read = machine_.read();
        state_ = read ? std::make_shared<const MachineState>(std::move(*read)) : nullptr;
        fresh_ = watch_.watching();
        ++reads_;
    }
    return state_;
}

std::shared_ptr<const MachineState> StateCache::of(const Machine& machine)
{
    static std::mutex mutex;
    static std::optional<StateCache> cache;
    const std::lock_guard lock(mutex);
    if (!cache || cache->machine_.root() != machine.root())
        cache.emplace(machine);
    return cache->state();
}

std::shared_ptr<const MachineState> StateCache::current()
{
    return of(Machine::current());
}

} // namespace quorvello
