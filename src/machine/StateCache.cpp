#include "machine/StateCache.h"

#include <mutex>
#include <optional>

namespace quorvello {

StateCache::StateCache(Machine machine) : machine_(std::move(machine)), watch_(machine_) {}

std::shared_ptr<const MachineState> StateCache::state()
{
    // A folder that appeared, or came back, is watched from now on; the watch begins before the read it covers.
    if (!watch_.watching())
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
