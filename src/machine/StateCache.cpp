#include "machine/StateCache.h"

#include "core/Files.h"

#include <mutex>
#include <optional>

namespace quorvello {

StateCache::StateCache(Machine machine, Inotify& notices) : machine_(std::move(machine)), notices_(notices) {}

void StateCache::subscribe()
{
    subscription_ = notices_.subscribe(machine_.stateFile(), [changed = changed_] { *changed = true; });
    // The watch begins before the reading it covers.
    *changed_ = true;
}

std::shared_ptr<const MachineState> StateCache::state()
{
    // Watched from the second reading on, so that a process that reads once (a command-line role) takes no notices
    // of the user's few; a folder that appeared, or came back, is watched from then on.
    if (!subscription_.active() && looked_)
        subscribe();
    notices_.readNotices();
    if (looked_ && subscription_.active() && !changed_->exchange(false))
        return state_;
    auto text = Files::read(machine_.stateFile());
    if (!looked_ || text != text_) {
        auto read = text ? MachineState::fromText(*text) : std::nullopt;
        state_ = read ? std::make_shared<const MachineState>(std::move(*read)) : nullptr;
        text_ = std::move(text);
        ++reads_;
    }
    looked_ = true;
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
